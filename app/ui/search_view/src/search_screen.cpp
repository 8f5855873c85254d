/*
 * Bridges the search model to QML. SearchScreen owns the SearchModel, forwards its signals as its
 * own property notifications, turns indexes from QML into hits of the model's displayed list, and
 * runs the key monitor only while started and shown. SearchCardList keeps a copy of the displayed
 * hits and serves one row per card, deriving texts on each read; the screen calls refresh when the
 * lists may have changed and refreshFlags when only selection or hover moved. createItem builds
 * the QML item and hands ownership of the screen to it.
 */
#include "tovi/ui/search_view/search_screen.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include "tovi/ui/icons/app_icons.h"
#include "tovi/ui/look/palette.h"
#include "tovi/ui/search/search_cards.h"
#include "tovi/ui/search/term_marks.h"
#include "tovi/ui/search_view/search_thumbnail.h"

namespace tovi::ui {
namespace {

QString argb(const QColor& c) { return c.name(QColor::HexArgb); }

// Built once on first use and shared by every screen: caption text colour, marked text colour,
// marked background and weight 500 for marked words.
const TermMarkStyle& captionMarks() {
  static const TermMarkStyle style{argb(look::Palette::toviReadingText()),
                                   argb(look::Palette::toviButter()),
                                   argb(look::Palette::toviMatchWash()), 500};
  return style;
}

}  // namespace

SearchCardList::SearchCardList(SearchScreen& screen) : screen_(screen) {}

int SearchCardList::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

// Rows come from shown_, the copy taken at the last refresh, so row count and contents stay in
// step with what the view was last told. Card texts are recomputed on each read against the
// screen's current time.
QVariant SearchCardList::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const model::SearchHit& hit = shown_[static_cast<std::size_t>(index.row())];
  const SearchModel& model = screen_.model();
  switch (role) {
    case hitIdRole: return QVariant::fromValue<qint64>(hit.id());
    case titleRole: return searchCardTexts(hit, screen_.now()).title;
    case dayRole: return searchCardTexts(hit, screen_.now()).day;
    case captionRole: return searchCardTexts(hit, screen_.now()).caption;
    // Only a caption that is a match gets rich text, marked with the model's current highlight
    // terms; any other caption gives an empty string for this role.
    case markedCaptionRole: {
      const SearchCardTexts texts = searchCardTexts(hit, screen_.now());
      return texts.captionIsMatch
                 ? markedRichText(texts.caption, model.highlightTerms(), captionMarks())
                 : QString();
    }
    case isMatchRole: return !hit.matchedLines.empty();
    case selectedRole: return model.selectedHitID() == hit.id();
    case hoveredRole: return model.hoveredHitID() == hit.id();
    default: return {};
  }
}

QHash<int, QByteArray> SearchCardList::roleNames() const {
  return {{hitIdRole, "hitId"},
          {titleRole, "title"},
          {dayRole, "day"},
          {captionRole, "caption"},
          {markedCaptionRole, "markedCaption"},
          {isMatchRole, "isMatch"},
          {selectedRole, "selected"},
          {hoveredRole, "hovered"}};
}

// Equal lists keep their rows and only marked captions, selection and hover are signalled, since a
// new query with the same hits may mark other words; any other change resets the whole model.
void SearchCardList::refresh() {
  const auto& now = screen_.model().displayedHits();
  if (now == shown_) {
    // The same hits: the query's words may have changed (marks), and the flags.
    if (!shown_.empty())
      Q_EMIT dataChanged(index(0), index(rowCount() - 1),
                         {markedCaptionRole, selectedRole, hoveredRole});
    return;
  }
  beginResetModel();
  shown_ = now;
  endResetModel();
}

// Selection and hover touch just two roles, so every row is signalled without a reset; with no
// rows there is no valid range to signal.
void SearchCardList::refreshFlags() {
  if (shown_.empty()) return;
  Q_EMIT dataChanged(index(0), index(rowCount() - 1), {selectedRole, hoveredRole});
}

// Without a time function the system's current time is used; the model gets the same function, so
// cards and model agree on now.
SearchScreen::SearchScreen(std::shared_ptr<model::MemoryService> service, QString query,
                           SearchSurface surface, asio::any_io_executor mainThread,
                           runtime::Clock& clock, Callbacks callbacks, SearchModel::Now now,
                           QObject* parent)
    : QObject(parent),
      surface_(surface),
      callbacks_(std::move(callbacks)),
      now_(now ? std::move(now) : SearchModel::Now([] { return QDateTime::currentDateTime(); })),
      cards_(*this) {
  // model_ is declared before now_, so it is built here in the body, after now_ has been set,
  // rather than in the initialiser list.
  model_ = std::make_unique<SearchModel>(std::move(service), std::move(query),
                                         std::move(mainThread), clock, now_);
  SearchModel* m = model_.get();
  // gridContent depends on the query, so it is notified too, and the cards are refreshed so their
  // marks follow the new words.
  connect(m, &SearchModel::queryChanged, this, [this] {
    Q_EMIT queryChanged();
    Q_EMIT gridContentChanged();
    cards_.refresh();
  });
  // Hits, recent moments and whether a search ran all decide which list is displayed, so each
  // refreshes the cards and notifies the grid content and the selected index, a position in that
  // list.
  for (auto signal :
       {&SearchModel::hitsChanged, &SearchModel::recentChanged, &SearchModel::hasSearchedChanged}) {
    connect(m, signal, this, [this] {
      cards_.refresh();
      Q_EMIT gridContentChanged();
      Q_EMIT selectedIndexChanged();
    });
  }
  connect(m, &SearchModel::selectedHitIDChanged, this, [this] {
    cards_.refreshFlags();
    Q_EMIT selectedIndexChanged();
  });
  connect(m, &SearchModel::hoveredHitIDChanged, this, [this] { cards_.refreshFlags(); });
  connect(m, &SearchModel::appFilterChanged, this, &SearchScreen::appFilterChanged);
  connect(m, &SearchModel::timeFilterChanged, this, &SearchScreen::timeFilterChanged);
  connect(m, &SearchModel::appChoicesChanged, this, &SearchScreen::appChoicesChanged);
  connect(m, &SearchModel::imagesChanged, this, &SearchScreen::imagesChanged);
}

// The monitor holds the model and callbacks into this screen, so it is stopped before any member
// is destroyed.
SearchScreen::~SearchScreen() { keyboard_.stop(); }

QString SearchScreen::gridContent() const {
  switch (searchGridContent(model_->query(), model_->hasSearched(), !model_->hits().empty(),
                            !model_->recent().empty())) {
    case SearchGridContent::nothing: return QStringLiteral("nothing");
    case SearchGridContent::recent: return QStringLiteral("recent");
    case SearchGridContent::results: return QStringLiteral("results");
    case SearchGridContent::noMatches: return QStringLiteral("noMatches");
  }
  return {};
}

QString SearchScreen::appFilterTitle() const {
  return model_->appFilter() ? model_->appFilter()->name : QStringLiteral("Any app");
}

QString SearchScreen::timeFilterTitle() const { return title(model_->timeFilter()); }

QVariantList SearchScreen::appChoices() const {
  QVariantList out;
  for (const model::AppRef& app : model_->appChoices())
    out << QVariantMap{{QStringLiteral("bundleID"), app.bundleID},
                       {QStringLiteral("name"), app.name}};
  return out;
}

QStringList SearchScreen::timeFilterTitles() const {
  QStringList out;
  for (SearchTimeFilter f : allSearchTimeFilters) out << title(f);
  return out;
}

// Looks the selected id up in the displayed hits; -1 when nothing is selected or the selected hit
// is not among them.
int SearchScreen::selectedIndex() const {
  const auto id = model_->selectedHitID();
  if (!id) return -1;
  const auto& shown = model_->displayedHits();
  for (std::size_t i = 0; i < shown.size(); ++i)
    if (shown[i].id() == *id) return static_cast<int>(i);
  return -1;
}

// Later calls do nothing, so the model is activated only once.
void SearchScreen::start() {
  if (started_) return;
  started_ = true;
  model_->activate();
  updateKeys();
}

// The monitor watches only while started and shown, and is not restarted while already watching.
// Its callbacks hold a QPointer, so a key arriving after the screen is destroyed does nothing.
void SearchScreen::updateKeys() {
  const bool shown = started_ && shown_;
  if (!shown) {
    keyboard_.stop();
    return;
  }
  if (keyboard_.isWatching()) return;
  QPointer<SearchScreen> self(this);
  keyboard_.start(
      model_.get(),
      [self](const model::SearchHit& hit) {
        if (self) self->openHit(hit);
      },
      [self] {
        if (self && self->callbacks_.close) self->callbacks_.close();
      });
}

// Any negative index clears the app filter; an index past the choices is ignored and leaves the
// filter as it was.
void SearchScreen::chooseApp(int index) {
  if (index < 0) {
    model_->setAppFilter(std::nullopt);
    return;
  }
  const auto& choices = model_->appChoices();
  if (index >= static_cast<int>(choices.size())) return;
  model_->setAppFilter(choices[static_cast<std::size_t>(index)]);
}

// Indexes follow the order of timeFilterTitles; one outside that list is ignored.
void SearchScreen::chooseTime(int index) {
  if (index < 0 || index >= static_cast<int>(allSearchTimeFilters.size())) return;
  model_->setTimeFilter(allSearchTimeFilters[static_cast<std::size_t>(index)]);
}

// Indexes here and in hover and requestThumbnail are positions in the displayed hits, the card
// rows' order; an index out of range does nothing.
void SearchScreen::open(int index) {
  const auto& shown = model_->displayedHits();
  if (index < 0 || index >= static_cast<int>(shown.size())) return;
  openHit(shown[static_cast<std::size_t>(index)]);
}

// The hit is selected before the callback runs, so the selection is already set when the moment
// opens.
void SearchScreen::openHit(const model::SearchHit& hit) {
  model_->select(hit);
  // The callback may close the screen: keep what it needs on the stack.
  const auto openMoment = callbacks_.openMoment;
  const model::Moment moment = hit.moment;
  const QStringList terms = model_->highlightTerms();
  if (openMoment) openMoment(moment, terms);
}

void SearchScreen::hover(int index, bool inside) {
  const auto& shown = model_->displayedHits();
  if (index < 0 || index >= static_cast<int>(shown.size())) return;
  model_->hover(shown[static_cast<std::size_t>(index)], inside);
}

void SearchScreen::requestThumbnail(int index) {
  const auto& shown = model_->displayedHits();
  if (index < 0 || index >= static_cast<int>(shown.size())) return;
  model_->requestThumbnail(shown[static_cast<std::size_t>(index)]);
}

void SearchScreen::setWindow(QObject* window) {
  keyboard_.setWindow(qobject_cast<QWindow*>(window));
}

void SearchScreen::setShown(bool shown) {
  if (shown == shown_) return;
  shown_ = shown;
  updateKeys();
}

// The component gets the host's context when the host has one, else the engine's root context. On
// failure the error is logged, any non-item object made is deleted and null is returned; on
// success the screen becomes the item's child and is deleted with it.
QQuickItem* SearchScreen::createItem(QQmlEngine* engine, QQuickItem* host) {
  registerAppIcons(engine);
  QQmlContext* parentContext = host ? qmlContext(host) : nullptr;
  QQmlComponent component(engine, screenUrl());
  // (Qt 6.4 crashes when a component that failed is asked for an object with properties.)
  QObject* made = !component.isReady()
                      ? nullptr
                      : component.createWithInitialProperties(
                            {{QStringLiteral("model"), QVariant::fromValue<QObject*>(this)}},
                            parentContext ? parentContext : engine->rootContext());
  auto* item = qobject_cast<QQuickItem*>(made);
  if (!item) {
    qWarning("%s", qPrintable(component.errorString()));
    delete made;
    return nullptr;
  }
  setParent(item);
  return item;
}

}  // namespace tovi::ui
