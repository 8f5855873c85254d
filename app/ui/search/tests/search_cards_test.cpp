/*
 * Checks which content the search grid shows for each mix of query and search state, and which
 * texts a card takes from a hit. Times are measured against a fixed moment in the London zone.
 */
#include <gtest/gtest.h>

#include <QtCore/QTimeZone>

#include "tovi/ui/search/search_cards.h"

namespace tovi::ui {
namespace {

QTimeZone london() { return QTimeZone(QByteArrayLiteral("Europe/London")); }
// Builds every time in one named zone, so labels such as "Yesterday" don't depend on the machine's
// zone.
QDateTime at(int y, int mo, int d, int h, int mi = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi), london());
}

TEST(SearchCards, GridContent) {
  struct Case {
    const char* query;
    bool hasSearched, hasHits, hasRecent;
    SearchGridContent expected;
  };
  // A query of only whitespace counts as empty and shows recent moments. A real query before any
  // search still picks results, which is an empty grid while the search is pending.
  const std::vector<Case> cases{
      {"", false, false, false, SearchGridContent::nothing},
      {" \n", true, false, true, SearchGridContent::recent},
      {"invoice", false, false, true, SearchGridContent::results},  // pending: an empty grid
      {"invoice", true, true, false, SearchGridContent::results},
      {"invoice", true, false, true, SearchGridContent::noMatches},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(searchGridContent(c.query, c.hasSearched, c.hasHits, c.hasRecent), c.expected)
        << c.query;
  }
}

TEST(SearchCards, CardTexts) {
  const QDateTime now = at(2025, 3, 12, 15, 20);
  model::SearchHit hit;
  hit.moment.app = model::AppRef("org.mozilla.firefox", "Firefox");
  hit.moment.windowTitle = QStringLiteral("Quarterly report - Firefox");
  hit.matchedLines = {
      model::TextLine{QStringLiteral("Invoice 42 <b>due</b>"), QRectF(0, 0, 0.5, 0.1)},
      model::TextLine{QStringLiteral("second"), QRectF()}};
  hit.lastSeen = at(2025, 3, 11, 9, 12);
  // The " - Firefox" suffix is cut from the title, a sighting on the day before now reads
  // "Yesterday 09:12", and the first matched line is passed through unescaped.
  EXPECT_EQ(
      searchCardTexts(hit, now, london()),
      (SearchCardTexts{"Quarterly report", "Yesterday 09:12", "Invoice 42 <b>due</b>", true}));

  // A recent moment without a title: the application's name twice.
  hit.moment.windowTitle.reset();
  hit.matchedLines.clear();
  // Nine days before now, so the time is shown as a date, "3 Mar 18:00", rather than as a relative
  // day.
  hit.lastSeen = at(2025, 3, 3, 18, 0);
  EXPECT_EQ(searchCardTexts(hit, now, london()),
            (SearchCardTexts{"Firefox", "3 Mar 18:00", "Firefox", false}));
}

}  // namespace
}  // namespace tovi::ui
