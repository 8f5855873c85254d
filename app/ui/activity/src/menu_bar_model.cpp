/*
 * Drives the menu bar panel. MenuBarAction describes one row (title, shortcut, key) and builds the
 * row list from the paused state and an optional update text. MenuBarModel follows the service's
 * recorder status stream, fetches today's summary on each appearance, and tracks the keyboard or
 * mouse highlight. Rows are rebuilt from the current status and update text on every use, so the
 * highlight is matched by equality against fresh rows.
 */
#include "tovi/ui/activity/menu_bar_model.h"

#include "tovi/ui/common/failure_log.h"

#include <algorithm>
#include <utility>

namespace tovi::ui {

// Log category for failed summary reads.
const log::Category kLog{"MenuBar"};

using Kind = MenuBarAction::Kind;
using model::RecorderStatus;

QString MenuBarAction::title() const {
  switch (kind) {
    case Kind::openTimeline: return QStringLiteral("Open Timeline");
    case Kind::search: return QStringLiteral("Search");
    case Kind::activity: return QStringLiteral("Activity");
    case Kind::pause: return QStringLiteral("Pause for an Hour");
    case Kind::resume: return QStringLiteral("Resume Recording");
    // The update row shows its own text.
    case Kind::update: return updateText;
    case Kind::settings: return QStringLiteral("Settings\u2026");
    case Kind::quit: return QStringLiteral("Quit Tovi");
  }
  return {};
}

// Only settings and quit carry shortcuts.
std::optional<QString> MenuBarAction::keyboardShortcut() const {
  if (kind == Kind::settings) return QStringLiteral("Ctrl+,");
  if (kind == Kind::quit) return QStringLiteral("Ctrl+Q");
  return std::nullopt;
}

QString MenuBarAction::key() const {
  switch (kind) {
    case Kind::openTimeline: return QStringLiteral("openTimeline");
    case Kind::search: return QStringLiteral("search");
    case Kind::activity: return QStringLiteral("activity");
    case Kind::pause: return QStringLiteral("pause");
    case Kind::resume: return QStringLiteral("resume");
    // The text is part of the key, so update rows with different texts get different keys.
    case Kind::update: return QStringLiteral("update:") + updateText;
    case Kind::settings: return QStringLiteral("settings");
    case Kind::quit: return QStringLiteral("quit");
  }
  return {};
}

// The optional update row comes first, then settings and quit.
std::vector<MenuBarAction> MenuBarAction::application(const std::optional<QString>& update) {
  std::vector<MenuBarAction> rows;
  if (update) rows.push_back(MenuBarAction::update(*update));
  rows.push_back(of(Kind::settings));
  rows.push_back(of(Kind::quit));
  return rows;
}

// Four fixed rows, the fourth toggling between pause and resume, then the application rows: six in
// all, or seven with an update.
std::vector<MenuBarAction> MenuBarAction::rows(bool isPaused,
                                               const std::optional<QString>& update) {
  std::vector<MenuBarAction> rows{of(Kind::openTimeline), of(Kind::search), of(Kind::activity),
                                  of(isPaused ? Kind::resume : Kind::pause)};
  for (auto& a : application(update)) rows.push_back(std::move(a));
  return rows;
}

// Both paused and stopped offer "Resume Recording".
bool countsAsPaused(const RecorderStatus& status) {
  return status.kind() == RecorderStatus::Kind::paused ||
         status.kind() == RecorderStatus::Kind::stopped;
}

MenuBarModel::MenuBarModel(std::shared_ptr<model::MemoryService> service,
                           asio::any_io_executor mainThread, QObject* parent)
    : QObject(parent), service_(std::move(service)), mainThread_(std::move(mainThread)) {}

MenuBarModel::~MenuBarModel() {
  statusTask_.cancel();
  summaryTask_.cancel();
}

// Each setter emits its signal only when the value changes.
void MenuBarModel::setHighlighted(std::optional<MenuBarAction> action) {
  if (action == highlighted_) return;
  highlighted_ = std::move(action);
  Q_EMIT highlightedChanged();
}

void MenuBarModel::setSummary(std::optional<model::TodaySummary> summary) {
  if (summary == summary_) return;
  summary_ = std::move(summary);
  Q_EMIT summaryChanged();
}

void MenuBarModel::setStatus(const RecorderStatus& status) {
  if (status == status_) return;
  status_ = status;
  Q_EMIT statusChanged();
}

// The status stream is started only once. It is moved into a shared_ptr owned by the lambda, so it
// lives as long as the task. Every call bumps the generation and fetches the summary.
asio::awaitable<void> MenuBarModel::load() {
  if (!following_) {
    following_ = true;
    auto stream = service_->status();
    auto* self = this;
    statusTask_ = UiTask::spawn(
        mainThread_,
        [stream = std::shared_ptr<model::AsyncStream<RecorderStatus>>(std::move(stream)), self,
         life = Life(life_)](std::stop_token stop) mutable -> asio::awaitable<void> {
          auto* source = stream.get();
          while (true) {
            auto op = source->next();
            std::optional<RecorderStatus> value = co_await std::move(op);
            // A nullopt from the stream ends the loop, as does a stop request. Values arriving
            // after the model is gone are ignored by the life check.
            if (!value || stop.stop_requested()) co_return;
            if (!life.expired()) self->setStatus(*value);
          }
        });
  }
  // Only the fetch holding the latest generation may store its answer.
  const std::uint64_t generation = ++generation_;
  auto op = fetchSummary(Life(life_), std::stop_token(), generation);
  co_await std::move(op);
}

// Cancels the previous summary task before spawning another, so each appearance loads afresh.
void MenuBarModel::appear() {
  summaryTask_.cancel();
  summaryTask_ = UiTask::spawn(
      mainThread_, [this, life = Life(life_)](std::stop_token) -> asio::awaitable<void> {
        if (life.expired()) co_return;
        auto op = load();
        co_await std::move(op);
      });
}

asio::awaitable<void> MenuBarModel::fetchSummary(Life life, std::stop_token stop,
                                                 std::uint64_t generation) {
  model::MemoryService& service = *service_;
  std::optional<model::TodaySummary> answer;
  try {
    auto op = service.todaySummary();
    answer = co_await std::move(op);
  } catch (...) {
    logFailure(kLog, "Reading today's summary", std::current_exception());
    // Not shown: the panel shows its figures' empty state.
  }
  // Drops the answer once the model is gone, the task is stopped, or a newer load has started.
  if (life.expired() || stop.stop_requested() || generation != generation_) co_return;
  setSummary(std::move(answer));
}

// With no highlight, or one not among the current rows, a step of 1 or more picks the first row
// and any other step picks the last. The rows always hold at least six entries, so front and back
// exist.
void MenuBarModel::moveHighlight(int step, const std::optional<QString>& update) {
  const auto rows = MenuBarAction::rows(countsAsPaused(status_), update);
  const auto n = static_cast<long long>(rows.size());
  const auto at = highlighted_ ? std::find(rows.begin(), rows.end(), *highlighted_) : rows.end();
  if (at == rows.end()) {
    setHighlighted(step >= 1 ? rows.front() : rows.back());
    return;
  }
  const long long i = at - rows.begin();
  // C++ % can return a negative value, so n is added and % is applied again: from index 0 with
  // step -1 and 6 rows, (-1 + 6) % 6 = 5.
  const long long next = (((i + step) % n) + n) % n;
  setHighlighted(rows[static_cast<std::size_t>(next)]);
}

// A highlight that is no longer a row, such as "pause" after the status became paused, yields
// nothing.
std::optional<MenuBarAction> MenuBarModel::actionForReturn(
    const std::optional<QString>& update) const {
  if (!highlighted_) return std::nullopt;
  const auto rows = MenuBarAction::rows(countsAsPaused(status_), update);
  if (std::find(rows.begin(), rows.end(), *highlighted_) == rows.end()) return std::nullopt;
  return highlighted_;
}

void MenuBarModel::hover(const MenuBarAction& action, bool inside) {
  if (inside) {
    setHighlighted(action);
  } else if (highlighted_ == action) {
    setHighlighted(std::nullopt);
  }
}

}  // namespace tovi::ui
