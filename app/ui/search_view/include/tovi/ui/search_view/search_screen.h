#pragma once
// The search screen's bridge to QML: it owns the screen's SearchModel and its key monitor, and
// derives what the rows and the grid show (filter titles, the grid's content, one entry per
// card). The callbacks lead out of the screen: open a hit's moment with the words to mark, close.
#include <QtQml/qqmlregistration.h>
#include <QtCore/QAbstractListModel>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QVariantList>

#include <functional>
#include <memory>

#include "tovi/model/memory_service.h"
#include "tovi/runtime/clock.h"
#include "tovi/ui/search/search_key_monitor.h"
#include "tovi/ui/search/search_model.h"

class QQmlEngine;
class QQuickItem;

namespace tovi::ui {

// Where the screen sits: on the overlay's own search surface (it draws its glass panel, plays its
// entrance and shows the product mark), or inside another screen's panel (none of these; the
// mark keeps its place but is not drawn).
enum class SearchSurface { panel, host };

class SearchScreen;

// The cards of the displayed hits, in the model's order.
class SearchCardList : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role {
    hitIdRole = Qt::UserRole + 1,
    titleRole,
    dayRole,
    captionRole,        // plain text (the application's name) when not a match
    markedCaptionRole,  // rich text built from escaped text, when a match
    isMatchRole,
    selectedRole,
    hoveredRole,
  };

  explicit SearchCardList(SearchScreen& screen);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // Rebuilds the rows when the displayed hits changed; updates flags otherwise.
  void refresh();
  void refreshFlags();

 private:
  SearchScreen& screen_;
  std::vector<model::SearchHit> shown_;
};

class SearchScreen : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(SearchScreenModel)
  QML_UNCREATABLE("made by the screen's host")
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
  Q_PROPERTY(bool showsMark READ showsMark CONSTANT)
  Q_PROPERTY(bool drawsPanel READ drawsPanel CONSTANT)
  Q_PROPERTY(QString gridContent READ gridContent NOTIFY gridContentChanged)
  Q_PROPERTY(bool showingRecent READ showingRecent NOTIFY gridContentChanged)
  Q_PROPERTY(QString appFilterTitle READ appFilterTitle NOTIFY appFilterChanged)
  Q_PROPERTY(QString timeFilterTitle READ timeFilterTitle NOTIFY timeFilterChanged)
  Q_PROPERTY(QVariantList appChoices READ appChoices NOTIFY appChoicesChanged)
  Q_PROPERTY(QStringList timeFilterTitles READ timeFilterTitles CONSTANT)
  Q_PROPERTY(QAbstractItemModel* cards READ cards CONSTANT)
  Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectedIndexChanged)
  // The screen's QML, for a host that loads it itself.
  Q_PROPERTY(QUrl screenUrl READ screenUrl CONSTANT)

 public:
  // The screen's QML, compiled into the module Tovi.Search.
  static constexpr const char* qmlUrl = "qrc:/qt-project.org/imports/Tovi/Search/SearchScreen.qml";

  struct Callbacks {
    std::function<void(const model::Moment&, const QStringList&)> openMoment;
    std::function<void()> close;
  };

  SearchScreen(std::shared_ptr<model::MemoryService> service, QString query, SearchSurface surface,
               asio::any_io_executor mainThread, runtime::Clock& clock, Callbacks callbacks,
               SearchModel::Now now = {}, QObject* parent = nullptr);
  ~SearchScreen() override;

  SearchModel& model() { return *model_; }
  const SearchModel& model() const { return *model_; }
  SearchKeyMonitor& keyboard() { return keyboard_; }
  QDateTime now() const { return now_(); }

  QString query() const { return model_->query(); }
  void setQuery(const QString& query) { model_->setQuery(query); }
  bool showsMark() const { return surface_ == SearchSurface::panel; }
  bool drawsPanel() const { return surface_ == SearchSurface::panel; }
  // "nothing", "recent", "results" or "noMatches".
  QString gridContent() const;
  bool showingRecent() const { return model_->trimmedQuery().isEmpty(); }
  QString appFilterTitle() const;
  QString timeFilterTitle() const;
  // One entry per choice: {bundleID, name}.
  QVariantList appChoices() const;
  QStringList timeFilterTitles() const;
  QAbstractItemModel* cards() { return &cards_; }
  int selectedIndex() const;
  static QUrl screenUrl() { return QUrl(QString::fromLatin1(qmlUrl)); }

  // Loads the choices and the first results; the keys work from then on while the screen's item
  // is visible (a screen pushed over it, or a hidden panel, gets its keys).
  Q_INVOKABLE void start();
  // -1: any application; otherwise an index of appChoices.
  Q_INVOKABLE void chooseApp(int index);
  Q_INVOKABLE void chooseTime(int index);
  Q_INVOKABLE void open(int index);
  Q_INVOKABLE void hover(int index, bool inside);
  Q_INVOKABLE void requestThumbnail(int index);

  // Builds the screen's QML item (SearchScreen of Tovi.Search) with this object as its `model`,
  // parented to `host`; the screen then lives as long as the item.
  QQuickItem* createItem(QQmlEngine* engine, QQuickItem* host);
  // The screen's QML tells where it is: the window it is shown in and whether it is visible (the
  // keys work only then).
  Q_INVOKABLE void setWindow(QObject* window);
  Q_INVOKABLE void setShown(bool shown);

 Q_SIGNALS:
  void queryChanged();
  void gridContentChanged();
  void appFilterChanged();
  void timeFilterChanged();
  void appChoicesChanged();
  void selectedIndexChanged();
  void imagesChanged();

 private:
  void openHit(const model::SearchHit& hit);
  void updateKeys();

  std::unique_ptr<SearchModel> model_;
  SearchSurface surface_;
  Callbacks callbacks_;
  SearchModel::Now now_;
  SearchKeyMonitor keyboard_;
  SearchCardList cards_;
  bool started_ = false;
  bool shown_ = true;
};

}  // namespace tovi::ui
