/*
 * Checks the text and level that logFailure writes for each kind of failure, and that a UiTask
 * whose work throws ends up finished with the failure logged under ViewModel.
 */
#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>

#include "tovi/log/log.h"
#include "tovi/ui/common/failure_log.h"
#include "tovi/ui/common/ui_task.h"

namespace tovi::ui {
namespace {

TEST(FailureLog, LogsWhatFailedAndWhyAtErrorLevel) {
  struct Case {
    std::exception_ptr failure;
    std::string line;
  };
  // A system_error's what() includes its code's message, so that expected line is built from the
  // same code rather than written out.
  const Case cases[] = {
      {std::make_exception_ptr(std::runtime_error("disk gone")), "Searching failed: disk gone"},
      {std::make_exception_ptr(
           std::system_error(std::make_error_code(std::errc::io_error), "read")),
       "Searching failed: read: " + std::make_error_code(std::errc::io_error).message()},
      // No std::exception, or no failure at all: still a line.
      {std::make_exception_ptr(42), "Searching failed: unknown failure"},
      {nullptr, "Searching failed: unknown failure"},
  };
  static const log::Category category{"FailureLogTest"};
  for (const Case& c : cases) {
    // A fresh capture for each case, so each case sees only its own line.
    log::Capture capture("FailureLogTest");
    logFailure(category, "Searching", c.failure);
    const auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 1U) << c.line;
    EXPECT_EQ(entries[0].level, log::Level::error);
    EXPECT_EQ(entries[0].message, c.line);
  }
}

TEST(FailureLog, AFailureEscapingAViewModelTaskEndsItAndIsLogged) {
  log::Capture capture("ViewModel");
  asio::io_context io;
  UiTask task = UiTask::spawn(io.get_executor(), [](std::stop_token) -> asio::awaitable<void> {
    throw std::runtime_error("store closed");
    co_return;
  });
  // Runs the spawned coroutine until it throws; the task's end guard then marks it finished.
  io.run();
  EXPECT_TRUE(task.isFinished());
  EXPECT_TRUE(capture.contains("A view model's task failed: store closed"));
}

}  // namespace
}  // namespace tovi::ui
