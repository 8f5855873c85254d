/*
 * Turns the search state into what the result grid shows: which kind of content fills it, and the
 * title, day and caption of one hit's card.
 */
#include "tovi/ui/search/search_cards.h"

#include "tovi/model/window_title.h"
#include "tovi/ui/common/format.h"

namespace tovi::ui {

SearchGridContent searchGridContent(const QString& query, bool hasSearched, bool hasHits,
                                    bool hasRecent) {
  if (query.trimmed().isEmpty())
    return hasRecent ? SearchGridContent::recent : SearchGridContent::nothing;
  // With a non-empty query the grid stays on results until a finished search (hasSearched) found
  // no hits; only then does it report no matches.
  return !hasSearched || hasHits ? SearchGridContent::results : SearchGridContent::noMatches;
}

SearchCardTexts searchCardTexts(const model::SearchHit& hit, const QDateTime& now,
                                const QTimeZone& zone) {
  const model::AppRef& app = hit.moment.app;
  SearchCardTexts texts;
  texts.title = model::WindowTitle::clean(hit.moment.windowTitle, app.name).value_or(app.name);
  texts.day = ToviFormat::relativeDay(hit.lastSeen, now, zone);
  // The first matched line wins the caption and is flagged as a match, so the card can mark the
  // terms in it.
  if (!hit.matchedLines.empty()) {
    texts.caption = hit.matchedLines.front().text;
    texts.captionIsMatch = true;
  } else {
    texts.caption = app.name;
  }
  return texts;
}

}  // namespace tovi::ui
