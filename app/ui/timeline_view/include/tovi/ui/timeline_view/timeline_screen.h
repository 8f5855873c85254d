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
#include "tovi/ui/timeline/timeline_model.h"
#include "tovi/ui/timeline/track_layout.h"

class QQmlEngine;
class QQuickItem;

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
  Q_PROPERTY(QString appMonogram READ appMonogram NOTIFY selectionChanged)
  Q_PROPERTY(bool hasSegment READ hasSegment NOTIFY selectionChanged)
  Q_PROPERTY(bool canOpenMoment READ canOpenMoment NOTIFY selectionChanged)
  Q_PROPERTY(bool canCopy READ canCopy NOTIFY imageChanged)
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
  QString appMonogram() const;
  bool hasSegment() const { return model_->selectedSegment().has_value(); }
  bool canOpenMoment() const { return model_->canOpenMoment(); }
  bool canCopy() const { return model_->hasImage(); }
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
  static double capsuleWidth(double surfaceWidth);

  Q_INVOKABLE void start();
  Q_INVOKABLE void step(int frames) { model_->step(frames); }
  Q_INVOKABLE void stepSegment(int runs) { model_->stepSegment(runs); }
  Q_INVOKABLE void select(qint64 index) { model_->select(index); }
  // Copies the picture only while it is the selected frame's (not the one before, still shown
  // while the selected frame's picture loads).
  Q_INVOKABLE void copyImage();
  Q_INVOKABLE void openSource() { model_->openSource(); }
  Q_INVOKABLE void openMoment();
  Q_INVOKABLE void close();
  Q_INVOKABLE void openSearch();
  // The search screen the panel shows, made for each opening of the panel (the one of the
  // previous opening goes).
  Q_INVOKABLE tovi::ui::SearchScreen* makeSearch();
  // The month scale's keys (arrows step the cursor by days and hours, Return opens its hour):
  // true when the press was one of them and was handled.
  Q_INVOKABLE bool handleMonthKey(int key, int modifiers, const QString& text, bool autoRepeat);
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
  void loadedChanged();
  void trackChanged();
  void scaleChanged();
  void isChoosingDateChanged();
  void reducesMotionChanged();
  // The layout was rebuilt; `joinedWidth` is how far the frames that were there moved right
  // (older history joined in front of them), 0 otherwise.
  void layoutChanged(double joinedWidth);

 private:
  void rebuildLayout();
  void updatePicture();

  std::shared_ptr<model::MemoryService> service_;
  runtime::Clock& clock_;
  std::unique_ptr<TimelineModel> model_;
  std::unique_ptr<TimelineSearchPresentation> search_;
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
