#pragma once
// The tray panel's state: today's summary, the recorder status as the memory reports it and the
// action row that the keyboard or the pointer has highlighted, with the ordered list of rows for
// a recording state. Main thread only; it reaches recorded data only through the MemoryService.
#include <QtCore/QObject>
#include <QtCore/QString>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <vector>

#include "tovi/model/memory_service.h"
#include "tovi/model/recorder_status.h"
#include "tovi/model/timeline_values.h"
#include "tovi/ui/common/ui_task.h"

namespace tovi::ui {

// One row of the panel. Two actions are equal when they are the same kind and, for an update,
// their texts are equal.
struct MenuBarAction {
  enum class Kind { openTimeline, search, activity, pause, resume, update, settings, quit };

  Kind kind = Kind::openTimeline;
  QString updateText;  // the row's title, for an update only

  static MenuBarAction of(Kind kind) { return MenuBarAction{kind, QString()}; }
  static MenuBarAction update(QString text) { return MenuBarAction{Kind::update, std::move(text)}; }

  // "Open Timeline", "Search", "Activity", "Pause for an Hour", "Resume Recording", the update's
  // text, "Settings…", "Quit Tovi".
  QString title() const;
  // The in-panel shortcut shown at the row's end and taken while the panel has focus: "Ctrl+,"
  // for Settings, "Ctrl+Q" for Quit; none for the others.
  std::optional<QString> keyboardShortcut() const;
  // A stable key for the row ("openTimeline", "update:Relaunch to Update"...).
  QString key() const;

  // The whole ordered row list: open timeline, search, activity, resume (paused) or pause, then
  // application(update).
  static std::vector<MenuBarAction> rows(bool isPaused, const std::optional<QString>& update);
  // The second group: the update row when there is a title (even an empty one), settings, quit.
  static std::vector<MenuBarAction> application(const std::optional<QString>& update);

  friend bool operator==(const MenuBarAction& a, const MenuBarAction& b) {
    return a.kind == b.kind && (a.kind != Kind::update || a.updateText == b.updateText);
  }
};

// Paused (with or without an end) and stopped count as paused: the panel offers to resume.
bool countsAsPaused(const model::RecorderStatus& status);

class MenuBarModel : public QObject {
  Q_OBJECT

 public:
  MenuBarModel(std::shared_ptr<model::MemoryService> service, asio::any_io_executor mainThread,
               QObject* parent = nullptr);
  ~MenuBarModel() override;

  const std::optional<model::TodaySummary>& summary() const { return summary_; }
  const model::RecorderStatus& status() const { return status_; }
  const std::optional<MenuBarAction>& highlighted() const { return highlighted_; }
  void setHighlighted(std::optional<MenuBarAction> action);

  // The panel opens: the first time this starts following the recorder status; every time it
  // fetches today's summary again, so the figures are those of the moment the panel opened (also
  // after midnight). Completes once the summary was fetched (or failed: the summary is cleared).
  asio::awaitable<void> load();
  // load() as a task of its own.
  void appear();

  // Moves the highlight by `step` rows over the current list, wrapping at both ends; with nothing
  // (or a row no longer listed) highlighted, a step down takes the first row and up the last.
  void moveHighlight(int step, const std::optional<QString>& update);
  // The row Return performs: the highlighted action when it is among the rows shown now.
  std::optional<MenuBarAction> actionForReturn(const std::optional<QString>& update) const;
  // The pointer entered (true) or left a row; leaving clears only a highlight still on that row.
  void hover(const MenuBarAction& action, bool inside);

 Q_SIGNALS:
  void summaryChanged();
  void statusChanged();
  void highlightedChanged();

 private:
  using Life = std::weak_ptr<int>;

  asio::awaitable<void> fetchSummary(Life life, std::stop_token stop, std::uint64_t generation);
  void setSummary(std::optional<model::TodaySummary> summary);
  void setStatus(const model::RecorderStatus& status);

  std::shared_ptr<model::MemoryService> service_;
  asio::any_io_executor mainThread_;
  std::optional<model::TodaySummary> summary_;
  model::RecorderStatus status_ = model::RecorderStatus::recording();
  std::optional<MenuBarAction> highlighted_;
  bool following_ = false;
  std::uint64_t generation_ = 0;
  UiTask statusTask_;
  UiTask summaryTask_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace tovi::ui
