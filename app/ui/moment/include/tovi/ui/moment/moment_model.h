#pragma once
// The state of one open moment: the frame shown, its detail and picture, its neighbours'
// thumbnails and the reminder sheet, and the screen's actions (switch, open, copy, remind).
// Main thread only; recorded data is reached only through the MemoryService and a failed call
// leaves the model as it was. Results that arrive for a moment no longer shown are dropped.
#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QRectF>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "tovi/model/memory_service.h"
#include "tovi/ui/common/desktop_actions.h"
#include "tovi/ui/common/local_calendar.h"
#include "tovi/ui/common/ui_task.h"

namespace tovi::ui {

class MomentModel : public QObject {
  Q_OBJECT

 public:
  using WallClock = std::function<QDateTime()>;

  static constexpr std::int64_t imageMaxSizePixels = 1800;
  static constexpr std::int64_t neighborImageMaxSizePixels = 260;
  static constexpr std::int64_t laterTodayOffsetSeconds = 10800;
  static constexpr std::int64_t reminderDefaultOffsetSeconds = 3600;
  static constexpr int morningHour = 9;
  static constexpr int tomorrowOffsetDays = 1;
  static constexpr int nextWeekDays = 7;

  MomentModel(std::shared_ptr<model::MemoryService> service, model::Moment moment,
              QStringList highlightedTerms, asio::any_io_executor mainThread,
              std::shared_ptr<DesktopActions> desktop, WallClock wallClock,
              LocalCalendar calendar = LocalCalendar(), QObject* parent = nullptr);
  ~MomentModel() override;

  // State.
  const model::Moment& currentMoment() const { return currentMoment_; }
  const std::optional<model::MomentDetail>& detail() const { return detail_; }
  const std::optional<model::MemoryImage>& image() const { return image_; }
  const std::map<std::int64_t, model::MemoryImage>& neighborImages() const {
    return neighborImages_;
  }
  bool reminderPickerPresented() const { return reminderPickerPresented_; }
  const QDateTime& reminderDate() const { return reminderDate_; }
  // Why the sheet's date cannot be set (it has passed); empty when it can.
  const QString& reminderProblem() const { return reminderProblem_; }
  const QStringList& highlightedTerms() const { return highlightedTerms_; }
  bool isTextExpanded() const { return isTextExpanded_; }

  // Derived on every read.
  QString primaryActionTitle() const;
  QString hostText() const;
  QString onScreenText() const;
  QString lastOpenedText() const;
  // Whether the primary action can open anything: a web page, else the recorded application.
  bool canOpen() const;
  // Why the primary action is unavailable; empty when it can open.
  QString openProblem() const;
  std::optional<model::Moment> previousMoment() const;
  std::optional<model::Moment> nextMoment() const;
  std::vector<QRectF> matchedBoxes() const;
  // The moment's text in reading order, one line per line; empty without a detail.
  QString readingText() const;

  // Loads the current moment once; again only after cancelLoading(). Results that arrive after
  // `stop` was requested (the screen went away or was hidden) are dropped.
  asio::awaitable<void> load(std::stop_token stop = {});
  void cancelLoading();
  // Whether the current moment's detail, picture and neighbours have all been asked for and
  // answered.
  bool isLoadFinished() const { return loadFinished_; }
  void select(const model::Moment& moment);
  void goPrevious();
  void goNext();
  void openPage();
  void copyText();
  void toggleTextExpanded();
  // Opening the sheet starts it on a fresh date: an hour from now.
  void setReminderPickerPresented(bool presented);
  void setReminderDate(const QDateTime& date);
  void remindLaterToday();
  void remindTomorrow();
  void remindNextWeek();
  void remind(const QDateTime& at);
  // The sheet's "Set reminder": stores the picked date unless it has passed, in which case the
  // sheet stays open with the reason. Returns whether the reminder was set.
  bool setPickedReminder();
  // `days` calendar days ahead of now, at the first existing time from 09:00 on.
  QDateTime morning(int daysFromToday) const;
  static QString pastReminderProblem();

 Q_SIGNALS:
  void currentMomentChanged();
  void detailChanged();
  void imageChanged();
  void neighborImagesChanged();
  void reminderPickerPresentedChanged();
  void reminderDateChanged();
  void reminderProblemChanged();
  void textExpandedChanged();

 private:
  asio::awaitable<void> fetch(model::Moment moment, std::stop_token stop);
  asio::awaitable<void> loadNeighbors(std::int64_t id, std::stop_token stop);
  bool stillCurrent(std::int64_t id, const std::stop_token& stop) const;
  void setDetail(std::optional<model::MomentDetail> detail);
  void setCurrentMoment(const model::Moment& moment);
  void setImage(std::optional<model::MemoryImage> image);
  void setReminderProblem(const QString& problem);
  std::optional<QUrl> openableUrl() const;

  std::shared_ptr<model::MemoryService> service_;
  asio::any_io_executor mainThread_;
  std::shared_ptr<DesktopActions> desktop_;
  WallClock wallClock_;
  LocalCalendar calendar_;

  model::Moment currentMoment_;
  std::optional<model::MomentDetail> detail_;
  std::optional<model::MemoryImage> image_;
  std::map<std::int64_t, model::MemoryImage> neighborImages_;
  bool reminderPickerPresented_ = false;
  QDateTime reminderDate_;
  QString reminderProblem_;
  QStringList highlightedTerms_;
  bool isTextExpanded_ = false;

  UiTask loadTask_;
  bool hasLoaded_ = false;
  bool loadFinished_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Whether an application id may be launched: letters, digits, '.', '_' and '-' only.
bool isLaunchableApplicationId(const QString& id);
// Whether an address may be opened: http and https only.
bool isOpenableAddress(const QUrl& url);

}  // namespace tovi::ui
