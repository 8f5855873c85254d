#pragma once
// The timeline screen's bridge to QML: it owns the screen's TimelineModel and derives the texts
// and switches the dock shows; the painted picture and strip read the model through it. The
// callbacks lead out of the screen (close, open a moment).
#include <QtQml/qqml.h>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <functional>
#include <memory>

#include "tovi/model/memory_service.h"
#include "tovi/runtime/clock.h"
#include "tovi/ui/common/desktop_actions.h"
#include "tovi/ui/common/ui_task.h"
#include "tovi/ui/search_view/search_screen.h"
#include "tovi/ui/timeline/search_presentation.h"
#include "tovi/ui/timeline/timeline_keyboard.h"
#include "tovi/ui/timeline/timeline_model.h"
#include "tovi/ui/timeline/track_layout.h"

class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace tovi::ui {

// The search panel's presentation, as the timeline's QML sees it.
struct TimelineSearchPresentationForeign {
  Q_GADGET
  QML_FOREIGN(tovi::ui::TimelineSearchPresentation)
  QML_NAMED_ELEMENT(SearchPresentation)
  QML_UNCREATABLE("made by the timeline screen")
};

class TimelineScreen : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(TimelineScreenModel)
  QML_UNCREATABLE("made by the shell")
  Q_PROPERTY(QString clockText READ clockText NOTIFY selectionChanged)
  Q_PROPERTY(QString dateText READ dateText NOTIFY selectionChanged)
  Q_PROPERTY(QString sourceTitle READ sourceTitle NOTIFY selectionChanged)
  Q_PROPERTY(QString sourceSubtitle READ sourceSubtitle NOTIFY selectionChanged)
  // The selected frame's application: its desktop-entry id and name, for its icon.
  Q_PROPERTY(QString appId READ appId NOTIFY selectionChanged)
  Q_PROPERTY(QString appName READ appName NOTIFY selectionChanged)
  Q_PROPERTY(bool hasSegment READ hasSegment NOTIFY selectionChanged)
  Q_PROPERTY(bool canOpenMoment READ canOpenMoment NOTIFY selectionChanged)
  // The selected frame's own picture is on screen (not the one before, still shown while the
  // selected frame's loads): only then can it be copied.
  Q_PROPERTY(bool canCopy READ canCopy NOTIFY pictureStateChanged)
  // A picture is on screen, the selected frame's or the one before.
  Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY imageChanged)
  // The selected frame's picture could not be read.
  Q_PROPERTY(bool pictureFailed READ pictureFailed NOTIFY pictureStateChanged)
  Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY loadedChanged)
  Q_PROPERTY(qint64 selectedIndex READ selectedIndex NOTIFY selectionChanged)
  Q_PROPERTY(qint64 frameCount READ frameCount NOTIFY trackChanged)
  Q_PROPERTY(int scaleIndex READ scaleIndex NOTIFY scaleChanged)
  Q_PROPERTY(tovi::ui::TimelineSearchPresentation* search READ search CONSTANT)
  // Under reduced motion the entrances only fade, briefly.
  Q_PROPERTY(
      bool reducesMotion READ reducesMotion WRITE setReducesMotion NOTIFY reducesMotionChanged)
  Q_PROPERTY(bool canGoNow READ canGoNow NOTIFY selectionChanged)
  Q_PROPERTY(QDateTime selectedDate READ selectedDate NOTIFY selectionChanged)
  Q_PROPERTY(
      bool isChoosingDate READ isChoosingDate WRITE setChoosingDate NOTIFY isChoosingDateChanged)
  // The dock's geometry.
  Q_PROPERTY(double dockMargin READ dockMargin CONSTANT)
  Q_PROPERTY(double dockRowInset READ dockRowInset CONSTANT)
  Q_PROPERTY(double zoomColumnWidth READ zoomColumnWidth CONSTANT)

 public:
  // The screen's QML, compiled into the module Tovi.Timeline.
  static constexpr const char* qmlUrl =
      "qrc:/qt-project.org/imports/Tovi/Timeline/TimelineScreen.qml";

  struct Callbacks {
    std::function<void()> close;
    std::function<void(const model::Moment&)> openMoment;
    std::function<void()> openSearch;
    // A hit of the search panel: its moment with the words to mark.
    std::function<void(const model::Moment&, const QStringList&)> openSearchResult;
  };

  TimelineScreen(std::shared_ptr<model::MemoryService> service, QDateTime now,
                 asio::any_io_executor mainThread, runtime::Clock& clock,
                 std::shared_ptr<DesktopActions> desktop, Callbacks callbacks,
                 QObject* parent = nullptr);
  ~TimelineScreen() override;

  TimelineModel& model() { return *model_; }
  const TimelineModel& model() const { return *model_; }
  // Whether the search panel is over this timeline, and how far it has grown.
  TimelineSearchPresentation* search() const { return search_.get(); }
  // The strip's geometry for the current track and zoom, rebuilt only when either changes.
  const TimelineTrackLayout& layout() const { return layout_; }
  // The picture of the selected frame (or the last one shown until the next arrives).
  const QImage& picture() const { return picture_; }

  QString clockText() const;
  QString dateText() const;
  QString sourceTitle() const;
  QString sourceSubtitle() const;
  QString appId() const;
  QString appName() const;
  bool hasSegment() const { return model_->selectedSegment().has_value(); }
  bool canOpenMoment() const { return model_->canOpenMoment(); }
  bool canCopy() const;
  bool hasPicture() const { return model_->hasImage(); }
  bool pictureFailed() const { return model_->imageFailed(); }
  bool isEmpty() const { return model_->isEmpty(); }
  qint64 selectedIndex() const { return model_->selectedIndex(); }
  qint64 frameCount() const;
  int scaleIndex() const;
  bool canGoNow() const { return model_->canGoNow(); }
  bool reducesMotion() const { return reducesMotion_; }
  void setReducesMotion(bool reduces);
  QDateTime selectedDate() const { return model_->selectedDate(); }
  bool isChoosingDate() const { return model_->isChoosingDate(); }
  void setChoosingDate(bool choosing) { model_->setChoosingDate(choosing); }

  // The track's width for a surface width: dock margins, insets, zoom column and its gap.
  static double trackWidth(double surfaceWidth);
  // The track inside one of the dock's rows.
  Q_INVOKABLE static double trackWidthInRow(double rowWidth);
  static double dockMargin() { return TimelineMetrics::dockMargin; }
  static double dockRowInset() { return TimelineMetrics::dockRowInset; }
  static double zoomColumnWidth() { return TimelineMetrics::zoomColumnWidth; }
  static double capsuleWidth(double surfaceWidth);

  Q_INVOKABLE void start();
  Q_INVOKABLE void select(qint64 index) { model_->select(index); }
  // Copies the picture only while it is the selected frame's.
  Q_INVOKABLE void copyImage();
  Q_INVOKABLE void openSource() { model_->openSource(); }
  Q_INVOKABLE void openMoment();
  Q_INVOKABLE void close();
  Q_INVOKABLE void openSearch();
  // The search screen the panel shows, made for each opening of the panel (the one of the
  // previous opening goes).
  Q_INVOKABLE tovi::ui::SearchScreen* makeSearch();
  // Every key press on the timeline, at every scale, through the timeline's one key table: true
  // when the press was handled (consumed), false when it goes on to the next handler.
  Q_INVOKABLE bool handleKey(int key, int modifiers, const QString& text, bool autoRepeat);
  Q_INVOKABLE void jump(const QDateTime& date) { model_->jump(date); }
  Q_INVOKABLE void jumpToToday() { model_->jumpToToday(); }
  Q_INVOKABLE void jumpToYesterday() { model_->jumpToYesterday(); }
  Q_INVOKABLE void setScaleIndex(int index, double surfaceWidth);
  Q_INVOKABLE void applyInitialScale(double surfaceWidth);

  // Builds the screen's QML item (TimelineScreen of Tovi.Timeline) with this object as its
  // `timeline`, parented to `host`; the screen then lives as long as the item.
  QQuickItem* createItem(QQmlEngine* engine, QQuickItem* host);

 Q_SIGNALS:
  void selectionChanged();
  void imageChanged();
  void pictureStateChanged();
  void loadedChanged();
  void trackChanged();
  void scaleChanged();
  void isChoosingDateChanged();
  void reducesMotionChanged();
  // The layout was rebuilt; `joinedWidth` is how far the frames that were there moved right
  // (older history joined in front of them), 0 otherwise.
  void layoutChanged(double joinedWidth);

 protected:
  // While the search panel is open its query field has the focus and would take Ctrl+K as an
  // editing key: the screen's window hands that press to the timeline's keys first.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuildLayout();
  void watchWindow(QQuickWindow* window);
  void updatePicture();

  std::shared_ptr<model::MemoryService> service_;
  runtime::Clock& clock_;
  std::unique_ptr<TimelineModel> model_;
  std::unique_ptr<TimelineSearchPresentation> search_;
  std::unique_ptr<TimelineKeyboard> keyboard_;
  QPointer<QQuickItem> item_;
  QPointer<QQuickWindow> window_;
  QPointer<SearchScreen> searchScreen_;
  Callbacks callbacks_;
  TimelineTrackLayout layout_;
  TrackSignature signature_;
  double layoutPoints_ = 0;
  QImage picture_;
  std::optional<std::int64_t> pictureFrame_;  // whose picture the model holds
  UiTask loadTask_;
  asio::any_io_executor mainThread_;
  bool reducesMotion_ = false;
};

}  // namespace tovi::ui
