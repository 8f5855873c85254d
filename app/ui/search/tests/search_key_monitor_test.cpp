#include <gtest/gtest.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>

#include <asio/io_context.hpp>
#include <memory>

#include "tovi/model/testing/fake_memory_service.h"
#include "tovi/runtime/manual_clock.h"
#include "tovi/ui/search/search_key_monitor.h"

namespace tovi::ui {
namespace {

// Made once and never destroyed: Qt's own globals may already be gone at exit.
QGuiApplication& app() {
  static int argc = 1;
  static char name[] = "search-key-monitor-test";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* instance = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QGuiApplication(argc, argv);
  }();
  return *instance;
}

TEST(SearchKeyMonitor, TakesScreenKeysOnlyInItsActiveWindowWhileWatching) {
  app();
  asio::io_context io;
  runtime::ManualClock clock;
  auto memory = std::make_shared<model::testing::FakeMemoryService>();
  auto model =
      std::make_unique<SearchModel>(memory, QStringLiteral("  "), io.get_executor(), clock);
  QWindow window;
  window.resize(200, 100);
  window.show();
  window.requestActivate();
  for (int i = 0; i < 50 && !window.isActive(); ++i) QCoreApplication::processEvents();
  ASSERT_TRUE(window.isActive());

  int closed = 0;
  int opened = 0;
  SearchKeyMonitor monitor;
  monitor.setWindow(&window);
  // Not watching yet: Escape reaches the window and leaves the query alone.
  QKeyEvent early(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &early);
  EXPECT_EQ(model->query(), "  ");
  monitor.start(
      model.get(), [&](const model::SearchHit&) { ++opened; }, [&] { ++closed; });
  monitor.start(
      model.get(), [&](const model::SearchHit&) { opened += 10; }, [&] { closed += 10; });
  EXPECT_TRUE(monitor.isWatching());

  // The first Escape clears a query of spaces, the second closes with the newest handler.
  // Sent to the window: the installed filter sees it.
  QKeyEvent first(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &first);
  EXPECT_EQ(model->query(), "");
  EXPECT_EQ(closed, 0);
  QKeyEvent second(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  EXPECT_TRUE(monitor.eventFilter(&window, &second));
  EXPECT_EQ(closed, 10);
  // Return with nothing selected is taken and opens nothing; Ctrl+A and letters pass.
  QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  EXPECT_TRUE(monitor.eventFilter(&window, &ret));
  EXPECT_EQ(opened, 0);
  QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
  EXPECT_FALSE(monitor.eventFilter(&window, &selectAll));
  QKeyEvent letter(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, QStringLiteral("k"));
  EXPECT_FALSE(monitor.eventFilter(&window, &letter));

  // While a filter menu holds the keys, none of the screen's keys is taken.
  monitor.setMenuActive(true);
  for (const int k : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Down, Qt::Key_Left}) {
    QKeyEvent inMenu(QEvent::KeyPress, k, Qt::NoModifier);
    EXPECT_FALSE(monitor.eventFilter(&window, &inMenu)) << k;
  }
  EXPECT_EQ(closed, 10);
  monitor.setMenuActive(false);
  QKeyEvent menuClosed(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  EXPECT_TRUE(monitor.eventFilter(&window, &menuClosed));

  // Another window's keys pass.
  QWindow other;
  QKeyEvent elsewhere(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  EXPECT_FALSE(monitor.eventFilter(&other, &elsewhere));

  // Stopped, or with the model gone, everything passes.
  monitor.stop();
  EXPECT_FALSE(monitor.isWatching());
  EXPECT_EQ(monitor.window(), &window);
  QKeyEvent afterStop(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  EXPECT_FALSE(monitor.eventFilter(&window, &afterStop));
  monitor.start(model.get(), nullptr, nullptr);
  model.reset();
  QKeyEvent noModel(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  EXPECT_FALSE(monitor.eventFilter(&window, &noModel));
}

}  // namespace
}  // namespace tovi::ui
