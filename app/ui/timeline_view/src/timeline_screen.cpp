/*
 * TimelineScreen owns the timeline model and the search presentation, exposes them to QML, and
 * turns model signals into its own. Track and zoom changes rebuild a cached frame layout and
 * report how far older history pushed existing frames. Image changes copy the model's pixels into
 * a QImage for the picture item. start spawns the model's load once on the main-thread executor,
 * and the destructor cancels it. createItem builds the QML item with this screen as its "timeline"
 * property and makes the screen that item's child.
 */
#include "tovi/ui/timeline_view/timeline_screen.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>

#include <algorithm>

#include "tovi/model/window_title.h"
#include "tovi/ui/common/format.h"
#include "tovi/ui/icons/app_icons.h"
#include "tovi/ui/timeline/timeline_keyboard.h"

namespace tovi::ui {

TimelineScreen::TimelineScreen(std::shared_ptr<model::MemoryService> service, QDateTime now,
                               asio::any_io_executor mainThread, runtime::Clock& clock,
                               std::shared_ptr<DesktopActions> desktop, Callbacks callbacks,
                               QObject* parent)
    : QObject(parent),
      service_(service),
      clock_(clock),
      callbacks_(std::move(callbacks)),
      mainThread_(mainThread) {
  // service_ copies the pointer in the initializer list before the body moves the parameter into
  // the model, so both of them hold it.
  model_ = std::make_unique<TimelineModel>(std::move(service), std::move(now),
                                           TimelineMetrics::defaultPointsPerFrame, mainThread,
                                           clock, std::move(desktop));
  search_ = std::make_unique<TimelineSearchPresentation>(std::nullopt, 0.0, mainThread, clock);
  connect(model_.get(), &TimelineModel::selectedIndexChanged, this,
          &TimelineScreen::selectionChanged);
  connect(model_.get(), &TimelineModel::trackChanged, this, [this] {
    // rebuildLayout emits layoutChanged before trackChanged and selectionChanged, so handlers of
    // those signals read the new layout.
    rebuildLayout();
    Q_EMIT trackChanged();
    Q_EMIT selectionChanged();
  });
  connect(model_.get(), &TimelineModel::pointsPerFrameChanged, this, [this] { rebuildLayout(); });
  connect(model_.get(), &TimelineModel::activeScaleChanged, this, &TimelineScreen::scaleChanged);
  connect(model_.get(), &TimelineModel::imageChanged, this, [this] {
    // The model takes a picture only for the frame selected at that moment.
    const auto frame = model_->selectedFrame();
    // The frame id is recorded only when an image exists, so copyImage can tell whether the shown
    // picture belongs to the current selection.
    pictureFrame_ = model_->hasImage() && frame ? std::optional(frame->id) : std::nullopt;
    updatePicture();
    Q_EMIT imageChanged();
  });
  connect(model_.get(), &TimelineModel::hasLoadedChanged, this, &TimelineScreen::loadedChanged);
  connect(model_.get(), &TimelineModel::isChoosingDateChanged, this,
          &TimelineScreen::isChoosingDateChanged);
}

TimelineScreen::~TimelineScreen() { loadTask_.cancel(); }

void TimelineScreen::start() {
  // A second call does nothing while a load task exists.
  if (loadTask_) return;
  TimelineModel* model = model_.get();
  // Only the model pointer is captured, and the stop check makes the task exit without touching it
  // after a cancel.
  loadTask_ = UiTask::spawn(mainThread_, [model](std::stop_token stop) -> asio::awaitable<void> {
    // A screen gone before the task ran cancelled it, and its model is gone with it.
    if (stop.stop_requested()) co_return;
    auto op = model->load(stop);
    co_await std::move(op);
  });
}

void TimelineScreen::rebuildLayout() {
  const TrackSignature signature(model_->track());
  const double points = model_->pointsPerFrame();
  // An unchanged track signature and an unchanged points-per-frame leave the layout, and the
  // signal, alone.
  if (signature == signature_ && points == layoutPoints_) return;
  // Frames that were first before a join of older history keep their place on screen: report
  // how far they moved so a drag in progress can shift its origin by as much.
  double joined = 0;
  // This is a copy, not a reference, because layout_ is replaced below.
  const auto oldCenters = layout_.frameCenters();
  const std::optional<std::int64_t> oldFirst = signature_.firstID;
  if (model_->track()) {
    layout_ = TimelineTrackLayout(*model_->track(), points, model_->calendar());
    // A shift is measured only at an unchanged zoom, when the first frame id changed. For example,
    // if the old first frame's centre was 4 and is now 84, joined is 80.
    if (points == layoutPoints_ && oldFirst && signature.firstID != oldFirst &&
        !oldCenters.empty()) {
      const auto& frames = model_->track()->frames();
      for (std::size_t i = 0; i < frames.size(); ++i)
        if (frames[i].id == *oldFirst) {
          joined = layout_.frameCenters()[i] - oldCenters.front();
          break;
        }
    }
  } else {
    layout_ = TimelineTrackLayout();
  }
  signature_ = signature;
  layoutPoints_ = points;
  Q_EMIT layoutChanged(joined);
}

void TimelineScreen::updatePicture() {
  const auto& image = model_->image();
  // A picture that goes away leaves the shown one in place until the next arrives.
  if (!image || image->isNull()) return;
  // The QImage only wraps the model's pixel buffer, and copy() makes picture_ its own deep copy.
  QImage view(reinterpret_cast<const uchar*>(image->pixels.constData()), image->width,
              image->height, image->bytesPerLine, QImage::Format_RGB32);
  picture_ = view.copy();
}

QString TimelineScreen::clockText() const { return ToviFormat::clock(model_->selectedDate()); }
QString TimelineScreen::dateText() const { return ToviFormat::day(model_->selectedDate()); }

QString TimelineScreen::sourceTitle() const {
  const auto segment = model_->selectedSegment();
  if (!segment) return {};
  // The cleaned window title is used, falling back to the app name when cleaning yields nothing.
  return model::WindowTitle::clean(segment->title, segment->app.name).value_or(segment->app.name);
}

QString TimelineScreen::sourceSubtitle() const {
  const auto segment = model_->selectedSegment();
  if (!segment) return {};
  // A non-empty host is preferred over the app name.
  if (segment->host && !segment->host->isEmpty()) return *segment->host;
  return segment->app.name;
}

QString TimelineScreen::appMonogram() const {
  const auto segment = model_->selectedSegment();
  if (!segment) return {};
  const QString name = segment->app.name.trimmed();
  // A blank name shows "?".
  return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
}

qint64 TimelineScreen::frameCount() const {
  return model_->track() ? static_cast<qint64>(model_->track()->frames().size()) : 0;
}

int TimelineScreen::scaleIndex() const {
  const auto scale = model_->activeScale();
  // Returns -1 when there is no active scale or it is not listed.
  if (!scale) return -1;
  for (std::size_t i = 0; i < allTimelineScales.size(); ++i)
    if (allTimelineScales[i] == *scale) return static_cast<int>(i);
  return -1;
}

double TimelineScreen::trackWidth(double surfaceWidth) {
  return TimelineMetrics::trackWidth(surfaceWidth);
}
double TimelineScreen::capsuleWidth(double surfaceWidth) {
  // Takes 45% of the surface, capped at 560: a width of 1280 gives 560, a width of 1000 gives 450.
  return std::min(0.45 * surfaceWidth, 560.0);
}

void TimelineScreen::copyImage() {
  const auto frame = model_->selectedFrame();
  // Nothing is copied unless the shown picture was taken for the selected frame.
  if (!frame || pictureFrame_ != frame->id) return;
  model_->copyImage();
}

void TimelineScreen::openMoment() {
  if (const auto moment = model_->selectedMoment(); moment && callbacks_.openMoment)
    callbacks_.openMoment(*moment);
}

void TimelineScreen::close() {
  if (callbacks_.close) callbacks_.close();
}

void TimelineScreen::openSearch() {
  search_->open();
  if (callbacks_.openSearch) callbacks_.openSearch();
}

bool TimelineScreen::handleMonthKey(int key, int modifiers, const QString& text, bool autoRepeat) {
  // Only the month scale handles keys here; otherwise false is returned so others can handle them.
  if (model_->activeScale() != TimelineScale::month) return false;
  TimelineKeyboard keyboard(
      *model_, *search_,
      [this](const model::Moment& moment) {
        if (callbacks_.openMoment) callbacks_.openMoment(moment);
      },
      [this] { close(); });
  return keyboard.handle(KeyPress{key, Qt::KeyboardModifiers(modifiers), text,
                                  autoRepeat ? KeyPhase::repeat : KeyPhase::down});
}

SearchScreen* TimelineScreen::makeSearch() {
  // The previous search screen is deleted later rather than at once.
  if (searchScreen_) searchScreen_->deleteLater();
  SearchScreen::Callbacks callbacks;
  callbacks.openMoment = callbacks_.openSearchResult;
  QPointer<TimelineScreen> self(this);
  // The QPointer lets the close callback do nothing once this screen is destroyed.
  callbacks.close = [self] {
    if (self) self->search()->close();
  };
  searchScreen_ = new SearchScreen(service_, QString(), SearchSurface::host, mainThread_, clock_,
                                   std::move(callbacks), {}, this);
  return searchScreen_;
}

void TimelineScreen::setReducesMotion(bool reduces) {
  if (reduces == reducesMotion_) return;
  reducesMotion_ = reduces;
  Q_EMIT reducesMotionChanged();
}

void TimelineScreen::setScaleIndex(int index, double surfaceWidth) {
  // Out-of-range indices are ignored.
  if (index < 0 || index >= static_cast<int>(allTimelineScales.size())) return;
  model_->setScale(allTimelineScales[static_cast<std::size_t>(index)], trackWidth(surfaceWidth));
}

void TimelineScreen::applyInitialScale(double surfaceWidth) {
  model_->applyInitialScale(trackWidth(surfaceWidth));
}

QQuickItem* TimelineScreen::createItem(QQmlEngine* engine, QQuickItem* host) {
  registerAppIcons(engine);  // the search panel's menus show them
  // A host's own QML context is preferred as the parent context, falling back to the engine root.
  QQmlContext* parentContext = host ? qmlContext(host) : nullptr;
  QQmlComponent component(engine, QUrl(QString::fromLatin1(qmlUrl)));
  // (Qt 6.4 crashes when a component that failed is asked for an object with properties.)
  QObject* made = !component.isReady()
                      ? nullptr
                      : component.createWithInitialProperties(
                            {{QStringLiteral("timeline"), QVariant::fromValue(this)}},
                            parentContext ? parentContext : engine->rootContext());
  auto* item = qobject_cast<QQuickItem*>(made);
  if (!item) {
    qWarning("%s", qPrintable(component.errorString()));
    // Anything created that is not a QQuickItem is deleted here.
    delete made;
    return nullptr;
  }
  // The screen becomes the item's QObject child, so Qt destroys it along with the item.
  setParent(item);
  return item;
}

}  // namespace tovi::ui
