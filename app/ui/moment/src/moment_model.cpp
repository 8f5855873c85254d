/*
 * Implements MomentModel. Loading runs through fetch, which asks the MemoryService in turn for the
 * detail, the full picture and each neighbour's thumbnail. After every await it checks that the
 * model still lives, that stop was not requested and that the same id is still current. select()
 * switches the current moment at once, shows any cached thumbnail as the picture, cancels the
 * running task and spawns a new fetch on the main-thread executor. neighborImages_ is shared by
 * fetch, loadNeighbors and select: it holds pictures by moment id and is cut back to the current
 * moment and its neighbours whenever a detail arrives. Reminders are stored from a detached
 * coroutine, and their failures are only logged.
 */
#include "tovi/ui/moment/moment_model.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <exception>
#include <utility>

#include "tovi/ui/common/failure_log.h"
#include "tovi/ui/common/format.h"
#include "tovi/ui/moment/reading_order.h"

namespace tovi::ui {

const log::Category kLog{"Moment"};

namespace {

// Compares the pixel bytes as well as the sizes, so a picture sent again unchanged emits no
// signal.
bool sameImage(const model::MemoryImage& a, const model::MemoryImage& b) {
  return a.width == b.width && a.height == b.height && a.bytesPerLine == b.bytesPerLine &&
         a.pixels == b.pixels;
}

bool sameImage(const std::optional<model::MemoryImage>& a,
               const std::optional<model::MemoryImage>& b) {
  // Two empty optionals are equal; one empty and one set never are.
  if (a.has_value() != b.has_value()) return false;
  return !a || sameImage(*a, *b);
}

// Case and diacritics folded, without a locale.
QString folded(const QString& text) {
  // NFKD splits accented letters into a base letter plus combining marks, which the loop drops:
  // "é" becomes "e" before case folding.
  const QString decomposed = text.normalized(QString::NormalizationForm_KD);
  QString out;
  out.reserve(decomposed.size());
  for (const QChar c : decomposed)
    if (!c.isMark()) out.append(c);
  return out.toCaseFolded();
}

}  // namespace

bool isLaunchableApplicationId(const QString& id) {
  // The pattern is anchored at both ends and needs at least one character, so an empty id or one
  // containing a slash or space is refused.
  static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9._-]+$"));
  return allowed.match(id).hasMatch();
}

bool isOpenableAddress(const QUrl& url) {
  // The scheme is lower-cased so "HTTP" is accepted too; an invalid URL is refused whatever its
  // scheme.
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

MomentModel::MomentModel(std::shared_ptr<model::MemoryService> service, model::Moment moment,
                         QStringList highlightedTerms, asio::any_io_executor mainThread,
                         std::shared_ptr<DesktopActions> desktop, WallClock wallClock,
                         LocalCalendar calendar, QObject* parent)
    : QObject(parent),
      service_(std::move(service)),
      mainThread_(std::move(mainThread)),
      desktop_(std::move(desktop)),
      wallClock_(std::move(wallClock)),
      calendar_(std::move(calendar)),
      currentMoment_(std::move(moment)),
      highlightedTerms_(std::move(highlightedTerms)) {
  // The sheet's starting date is one hour (3600 s) after the clock's time at construction; opening
  // the sheet resets it the same way.
  reminderDate_ = wallClock_().addSecs(reminderDefaultOffsetSeconds);
}

// The flag is cleared before the task is cancelled, so a coroutine that resumes later sees gone()
// and touches no member.
MomentModel::~MomentModel() {
  *alive_ = false;
  loadTask_.cancel();
}

std::optional<QUrl> MomentModel::openableUrl() const {
  // Recorded addresses come from other programs: only web pages are opened; for any other
  // address (a file, a mail, a browser page) the recorded application is opened instead.
  if (currentMoment_.url && isOpenableAddress(*currentMoment_.url)) return currentMoment_.url;
  return std::nullopt;
}

QString MomentModel::primaryActionTitle() const {
  if (openableUrl()) return QStringLiteral("Open page");
  return QStringLiteral("Open in ") + currentMoment_.app.name;
}

bool MomentModel::canOpen() const {
  return openableUrl() || isLaunchableApplicationId(currentMoment_.app.bundleID);
}

QString MomentModel::openProblem() const {
  if (canOpen()) return {};
  return currentMoment_.app.name +
         QStringLiteral(" was recorded without an application entry, so it cannot be opened.");
}

QString MomentModel::hostText() const {
  if (currentMoment_.url) {
    // FullyEncoded gives an international host in its ASCII form; a URL without a host, such as a
    // file address, falls back to the application's name.
    const QString host = currentMoment_.url->host(QUrl::FullyEncoded);
    if (!host.isEmpty()) return host;
  }
  return currentMoment_.app.name;
}

QString MomentModel::onScreenText() const {
  if (!detail_ || !detail_->onScreen) return QStringLiteral("Not available");
  return ToviFormat::shortClock(detail_->onScreen->lower, calendar_.zone()) +
         QStringLiteral(" to ") +
         ToviFormat::shortClock(detail_->onScreen->upper, calendar_.zone());
}

QString MomentModel::lastOpenedText() const {
  if (!detail_ || !detail_->lastOpened) return QStringLiteral("Never");
  return ToviFormat::relativeDay(*detail_->lastOpened, wallClock_(), calendar_.zone());
}

std::optional<model::Moment> MomentModel::previousMoment() const {
  if (!detail_) return std::nullopt;
  std::optional<model::Moment> best;
  // The latest neighbour captured strictly before the current moment: with neighbours at 10, 20
  // and 40 and the current moment at 30, this gives 20 and nextMoment gives 40. Equal times are
  // never chosen.
  for (const model::Moment& n : detail_->neighbors)
    if (n.capturedAt < currentMoment_.capturedAt && (!best || n.capturedAt > best->capturedAt))
      best = n;
  return best;
}

std::optional<model::Moment> MomentModel::nextMoment() const {
  if (!detail_) return std::nullopt;
  std::optional<model::Moment> best;
  for (const model::Moment& n : detail_->neighbors)
    if (n.capturedAt > currentMoment_.capturedAt && (!best || n.capturedAt < best->capturedAt))
      best = n;
  return best;
}

std::vector<QRectF> MomentModel::matchedBoxes() const {
  std::vector<QRectF> boxes;
  if (!detail_) return boxes;
  QStringList terms;
  for (const QString& t : highlightedTerms_)
    if (!t.isEmpty()) terms << folded(t);
  // A term made only of combining marks folds to an empty string, which would match every line, so
  // such terms are removed.
  terms.removeAll(QString());
  if (terms.isEmpty()) return boxes;
  for (const model::TextLine& line : detail_->lines) {
    const QString text = folded(line.text);
    for (const QString& term : terms) {
      if (text.contains(term)) {
        boxes.push_back(line.box);
        // Each line adds its box once, however many terms it contains.
        break;
      }
    }
  }
  return boxes;
}

QString MomentModel::readingText() const {
  if (!detail_) return {};
  return TextReadingOrder::copiedText(detail_->lines);
}

bool MomentModel::stillCurrent(std::int64_t id, const std::stop_token& stop) const {
  return !stop.stop_requested() && currentMoment_.id == id;
}

void MomentModel::setDetail(std::optional<model::MomentDetail> detail) {
  // Emits only on a real change, so a detail fetched again unchanged leaves QML bindings alone.
  if (detail_ == detail) return;
  detail_ = std::move(detail);
  Q_EMIT detailChanged();
}

void MomentModel::setCurrentMoment(const model::Moment& moment) {
  if (currentMoment_ == moment) return;
  currentMoment_ = moment;
  Q_EMIT currentMomentChanged();
}

void MomentModel::setImage(std::optional<model::MemoryImage> image) {
  if (sameImage(image_, image)) return;
  image_ = std::move(image);
  Q_EMIT imageChanged();
}

asio::awaitable<void> MomentModel::load(std::stop_token stop) {
  // A second load() is a no-op until cancelLoading() clears the flag; select() also sets it so
  // load() cannot start a fetch beside the task select() spawns.
  if (hasLoaded_) co_return;
  hasLoaded_ = true;
  auto op = fetch(currentMoment_, std::move(stop));
  co_await std::move(op);
}

void MomentModel::cancelLoading() {
  loadTask_.cancel();
  hasLoaded_ = false;
}

asio::awaitable<void> MomentModel::fetch(model::Moment moment, std::stop_token stop) {
  // A weak copy of the liveness flag outlives the model, so gone() can be asked after each await
  // without touching freed members.
  const std::weak_ptr<bool> alive = alive_;
  auto gone = [&alive] { return alive.expired() || !*alive.lock(); };
  const std::int64_t id = moment.id;
  // The local shared_ptr keeps the service alive across the awaits.
  std::shared_ptr<model::MemoryService> service = service_;

  std::optional<model::MomentDetail> detail;
  try {
    auto op = service->moment(id);
    detail = co_await std::move(op);
  } catch (...) {
    logFailure(kLog, "Reading the moment", std::current_exception());
    detail.reset();
  }
  if (gone()) co_return;
  if (detail) {
    if (!stillCurrent(id, stop)) co_return;
    // The stored moment is copied out before the detail is moved into the model.
    const model::Moment stored = detail->moment;
    // Keeps only pictures of the current moment and its new neighbours: with cached ids 1, 2 and
    // 3, current 2 and neighbours 3 and 4, ids 2 and 3 stay and 1 is dropped.
    std::map<std::int64_t, model::MemoryImage> kept;
    for (auto& [key, picture] : neighborImages_) {
      bool keep = key == id;
      for (const model::Moment& n : detail->neighbors) keep = keep || n.id == key;
      if (keep) kept.emplace(key, picture);
    }
    setDetail(std::move(detail));
    // The moment passed to select() is replaced by the service's stored copy of it.
    setCurrentMoment(stored);
    // kept is a subset of the map, so a smaller size is the only way it can differ.
    if (kept.size() != neighborImages_.size()) {
      neighborImages_ = std::move(kept);
      Q_EMIT neighborImagesChanged();
    }
  }

  if (!stillCurrent(id, stop)) co_return;
  std::optional<model::MemoryImage> picture;
  try {
    auto op = service->image(id, imageMaxSizePixels);
    picture = co_await std::move(op);
  } catch (...) {
    logFailure(kLog, "Reading the moment's picture", std::current_exception());
    picture.reset();
  }
  if (gone()) co_return;
  if (picture) {
    if (!stillCurrent(id, stop)) co_return;
    setImage(picture);
    auto it = neighborImages_.find(id);
    if (it == neighborImages_.end() || !sameImage(it->second, *picture)) {
      // The full picture is also cached under its own id, so coming back to this moment from a
      // neighbour shows it at once through select().
      neighborImages_[id] = *picture;
      Q_EMIT neighborImagesChanged();
    }
  }
  // Runs even when the detail or picture failed; without a detail loadNeighbors returns at once.
  auto op = loadNeighbors(id, stop);
  co_await std::move(op);
  if (gone()) co_return;
  // Set only when this fetch is still the current one, so a superseded fetch never marks the new
  // moment as finished.
  if (stillCurrent(id, stop)) loadFinished_ = true;
}

asio::awaitable<void> MomentModel::loadNeighbors(std::int64_t id, std::stop_token stop) {
  if (!detail_) co_return;
  const std::weak_ptr<bool> alive = alive_;
  auto gone = [&alive] { return alive.expired() || !*alive.lock(); };
  // Copied because detail_ can be replaced while a thumbnail is awaited.
  const std::vector<model::Moment> neighbors = detail_->neighbors;
  std::shared_ptr<model::MemoryService> service = service_;
  for (const model::Moment& n : neighbors) {
    if (!stillCurrent(id, stop)) co_return;
    // Pictures already cached, including the current moment's full picture, are not asked for
    // again.
    if (neighborImages_.contains(n.id)) continue;
    std::optional<model::MemoryImage> thumbnail;
    try {
      auto op = service->image(n.id, neighborImageMaxSizePixels);
      thumbnail = co_await std::move(op);
    } catch (...) {
      logFailure(kLog, "Reading a neighbouring moment's picture", std::current_exception());
      // A neighbour that cannot be read is skipped.
      thumbnail.reset();
    }
    if (gone() || !stillCurrent(id, stop)) co_return;
    if (!thumbnail) continue;
    neighborImages_[n.id] = std::move(*thumbnail);
    Q_EMIT neighborImagesChanged();
  }
}

void MomentModel::select(const model::Moment& moment) {
  // Selecting the shown moment does nothing, keeping its detail, picture and running load.
  if (moment.id == currentMoment_.id) return;
  loadFinished_ = false;
  hasLoaded_ = true;
  setCurrentMoment(moment);
  setDetail(std::nullopt);
  const auto cached = neighborImages_.find(moment.id);
  // A cached thumbnail stands in as the picture until the fetch brings the full-size one; without
  // one the picture is cleared.
  setImage(cached == neighborImages_.end() ? std::nullopt : std::optional(cached->second));
  // The previous fetch is cancelled before the new one starts, so its results are never applied
  // even before stillCurrent is checked.
  loadTask_.cancel();
  loadTask_ = UiTask::spawn(mainThread_,
                            [this, moment, alive = std::weak_ptr<bool>(alive_)](
                                std::stop_token stop) -> asio::awaitable<void> {
                              // The task may start after the model is gone; then it does nothing.
                              if (alive.expired() || !*alive.lock()) co_return;
                              auto op = fetch(moment, stop);
                              co_await std::move(op);
                            });
}

void MomentModel::goPrevious() {
  if (const auto m = previousMoment()) select(*m);
}

void MomentModel::goNext() {
  if (const auto m = nextMoment()) select(*m);
}

void MomentModel::openPage() {
  // A web page wins; otherwise the application is launched only if its id passes the check, and
  // with neither nothing happens.
  if (const auto url = openableUrl()) {
    desktop_->openUrl(*url);
    return;
  }
  const QString& id = currentMoment_.app.bundleID;
  if (isLaunchableApplicationId(id)) desktop_->launchApplication(id);
}

void MomentModel::copyText() {
  const QString text = readingText();
  if (text.isEmpty()) return;
  desktop_->copyText(text);
}

void MomentModel::toggleTextExpanded() {
  isTextExpanded_ = !isTextExpanded_;
  Q_EMIT textExpandedChanged();
}

void MomentModel::setReminderPickerPresented(bool presented) {
  if (reminderPickerPresented_ == presented) return;
  // Opening starts on a fresh date with no reason shown; closing leaves the picked date as it was.
  if (presented) {
    setReminderDate(wallClock_().addSecs(reminderDefaultOffsetSeconds));
    setReminderProblem({});
  }
  reminderPickerPresented_ = presented;
  Q_EMIT reminderPickerPresentedChanged();
}

void MomentModel::setReminderDate(const QDateTime& date) {
  if (reminderDate_ == date) return;
  reminderDate_ = date;
  Q_EMIT reminderDateChanged();
  // A later pick clears the reason; an earlier one shows it at once.
  setReminderProblem(date > wallClock_() ? QString() : pastReminderProblem());
}

void MomentModel::setReminderProblem(const QString& problem) {
  if (reminderProblem_ == problem) return;
  reminderProblem_ = problem;
  Q_EMIT reminderProblemChanged();
}

QString MomentModel::pastReminderProblem() {
  return QStringLiteral("That time has already passed. Pick a later time.");
}

bool MomentModel::setPickedReminder() {
  // A date equal to now counts as passed.
  if (reminderDate_ <= wallClock_()) {
    setReminderProblem(pastReminderProblem());
    return false;
  }
  setReminderProblem({});
  remind(reminderDate_);
  return true;
}

QDateTime MomentModel::morning(int daysFromToday) const {
  const QDateTime now = calendar_.local(wallClock_());
  // When the calendar cannot add the days, today is used.
  const QDateTime day = calendar_.addingDays(now, daysFromToday).value_or(now);
  const QDate date = calendar_.local(day).date();
  // The first existing time from 09:00 on: a gap in the wall clock moves it forward.
  for (int minutes = 0; minutes < 24 * 60; minutes += 15) {
    // Tries 09:00, 09:15, 09:30 and so on. A candidate is kept only if the zone shows it back at
    // the same local date and time, which rejects times skipped by a clock change.
    const QTime time = QTime(morningHour, 0).addSecs(minutes * 60);
    const QDateTime candidate(date, time, calendar_.zone());
    if (candidate.isValid() && calendar_.local(candidate).time() == time &&
        calendar_.local(candidate).date() == date)
      return candidate;
    // addSecs wraps past midnight, so the first time earlier than 09:00 means the day is used up.
    if (time < QTime(morningHour, 0)) break;
  }
  // With no usable time from 09:00 on, the reminder falls back to the day with the current time of
  // day.
  return day;
}

// Three hours (10800 s) from now, even when that falls on the next day.
void MomentModel::remindLaterToday() { remind(wallClock_().addSecs(laterTodayOffsetSeconds)); }
void MomentModel::remindTomorrow() { remind(morning(tomorrowOffsetDays)); }
void MomentModel::remindNextWeek() { remind(morning(nextWeekDays)); }

void MomentModel::remind(const QDateTime& at) {
  std::shared_ptr<model::MemoryService> service = service_;
  const std::int64_t id = currentMoment_.id;
  // The reminder's note is the window title, or "Moment" when none was recorded.
  const QString note = currentMoment_.windowTitle.value_or(QStringLiteral("Moment"));
  // The coroutine captures copies and not this, so it does not depend on the model after remind
  // returns.
  asio::co_spawn(
      mainThread_,
      [service, id, at, note]() -> asio::awaitable<void> {
        try {
          auto op = service->addReminder(id, at, note);
          co_await std::move(op);
        } catch (...) {
          logFailure(kLog, "Storing a reminder", std::current_exception());
          // A reminder that cannot be stored is logged, not shown.
        }
      },
      asio::detached);
  // The sheet closes at once, before the service has stored the reminder.
  setReminderPickerPresented(false);
}

}  // namespace tovi::ui
