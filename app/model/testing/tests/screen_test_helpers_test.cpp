// The screens' test helpers: QML warnings fail the test, and animations follow the test's clock.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QVariantAnimation>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>

#include <chrono>
#include <memory>
#include <thread>

#include "tovi/model/testing/animation_clock.h"
#include "tovi/model/testing/qml_warnings.h"
#include "tovi/runtime/manual_clock.h"

namespace {

using namespace std::chrono_literals;
using tovi::model::testing::isQmlWarning;

class ScreenTestHelpers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "screen-test-helpers";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }
  static void pump(int times = 5) {
    for (int i = 0; i < times; ++i) {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(10ms);
    }
  }
};

TEST_F(ScreenTestHelpers, TellsTheQmlEnginesWarningsFromOtherMessages) {
  struct Case {
    QtMsgType type;
    const char* category;
    const char* message;
    bool qml;
  };
  const Case cases[] = {
      {QtWarningMsg, "default",
       "qrc:/tovi/timeline/qml/TimelineScreen.qml:74:9: Unable to assign [undefined] to double",
       true},
      {QtCriticalMsg, "default",
       "qrc:/tovi/shell/qml/Overlay.qml: module \"QtQml.WorkerScript\" is not installed", true},
      {QtWarningMsg, "default", "<Unknown File>:3: ReferenceError: missing is not defined", true},
      {QtWarningMsg, "default", "QQmlComponent: Component is not ready", true},
      {QtWarningMsg, "qml", "a console.warn from a screen", true},
      {QtWarningMsg, "js", "a script's warning", true},
      {QtWarningMsg, "default", "QFont::setPixelSize: Pixel size <= 0 (0)", false},
      {QtWarningMsg, "tovi.timeline", "Loading the track failed: the memory is closed", false},
      {QtDebugMsg, "qml", "a console.log from a screen", false},
      {QtInfoMsg, "default", "file:///tmp/Screen.qml:1: a note", false},
  };
  for (const Case& c : cases) {
    const QMessageLogContext context(nullptr, 0, nullptr, c.category);
    EXPECT_EQ(isQmlWarning(c.type, context, QString::fromLatin1(c.message)), c.qml) << c.message;
  }
}

TEST_F(ScreenTestHelpers, AWarningOfTheQmlEngineFailsTheTest) {
  tovi::model::testing::failOnQmlWarnings();
  QQmlEngine engine;
  QQmlComponent component(&engine);
  component.setData("import QtQml\nQtObject { property int width: missing.width }\n", QUrl());
  ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
  std::unique_ptr<QObject> object;
  EXPECT_NONFATAL_FAILURE(object.reset(component.create()), "ReferenceError: missing");
  EXPECT_NE(object, nullptr);
  // Other warnings pass through.
  qWarning("The memory is busy; trying again");
}

TEST_F(ScreenTestHelpers, AnimationsMoveOnlyWithTheClock) {
  tovi::runtime::ManualClock clock;
  auto driver = std::make_unique<tovi::model::testing::ClockAnimationDriver>(clock);
  QVariantAnimation animation;
  animation.setStartValue(0.0);
  animation.setEndValue(100.0);
  animation.setDuration(1000);
  animation.start();
  pump();
  EXPECT_EQ(animation.currentValue().toDouble(), 0);

  clock.advance(250ms);
  pump();
  EXPECT_DOUBLE_EQ(animation.currentValue().toDouble(), 25);
  pump();
  EXPECT_DOUBLE_EQ(animation.currentValue().toDouble(), 25);

  clock.advance(2s);
  pump();
  EXPECT_EQ(animation.state(), QAbstractAnimation::Stopped);
  EXPECT_DOUBLE_EQ(animation.currentValue().toDouble(), 100);

  // Without it, the animations take the wall's time again.
  driver.reset();
  animation.setDuration(50);
  animation.start();
  for (int i = 0; i < 100 && animation.state() == QAbstractAnimation::Running; ++i) pump(1);
  EXPECT_EQ(animation.state(), QAbstractAnimation::Stopped);
}

}  // namespace
