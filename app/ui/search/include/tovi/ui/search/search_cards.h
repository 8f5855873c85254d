#pragma once
// What the result area shows and the texts of one result card, decided here so that the screen
// only lays them out.
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include "tovi/model/moments.h"

namespace tovi::ui {

// nothing: an empty query and no recent moments (not even the "Recent" heading);
// recent: the "Recent" heading over the grid of recent moments; results: the grid of hits, empty
// while the first search of a query is pending; noMatches: "No matches", once a search is done.
enum class SearchGridContent { nothing, recent, results, noMatches };

SearchGridContent searchGridContent(const QString& query, bool hasSearched, bool hasHits,
                                    bool hasRecent);

struct SearchCardTexts {
  QString title;    // the cleaned window title, or the application's name
  QString day;      // "Today 09:12", "Yesterday 09:12" or "3 Mar 09:12" of the hit's last sighting
  QString caption;  // the first matched line, or the application's name for a recent moment
  bool captionIsMatch = false;  // the caption is recorded text, to be marked with the terms

  friend bool operator==(const SearchCardTexts&, const SearchCardTexts&) = default;
};

SearchCardTexts searchCardTexts(const model::SearchHit& hit, const QDateTime& now,
                                const QTimeZone& zone = QTimeZone::systemTimeZone());

}  // namespace tovi::ui
