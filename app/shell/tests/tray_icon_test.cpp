// The tray icon is the product mark, legible on a light panel and on a dark one, and dimmed while
// recording is paused or lacks its permission.
#include <gtest/gtest.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <algorithm>
#include <cstdlib>

#include "tovi/model/recorder_status.h"
#include "tovi/shell/tray_icon.h"

namespace tovi::shell {
namespace {

using model::RecorderStatus;

class TrayIconTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (QCoreApplication::instance()) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "tray_icon_test";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
  }
};

// The largest difference in luma between the icon's pixels and the panel behind them.
int contrastOn(const QIcon& icon, QColor panel) {
  QImage image(22, 22, QImage::Format_ARGB32);
  image.fill(panel);
  {
    QPainter p(&image);
    p.drawPixmap(0, 0, icon.pixmap(22, 22));
  }
  int most = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      most = std::max(most, std::abs(qGray(image.pixel(x, y)) - qGray(panel.rgb())));
  return most;
}

int mostOpaque(const QIcon& icon) {
  const QImage image = icon.pixmap(22, 22).toImage().convertToFormat(QImage::Format_ARGB32);
  int most = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) most = std::max(most, qAlpha(image.pixel(x, y)));
  return most;
}

TEST_F(TrayIconTest, TheMarkReadsOnLightAndDarkPanelsAndDimsWhenPaused) {
  const QIcon recording = TrayIcon::iconFor(RecorderStatus::recording());
  for (const QColor panel :
       {QColor(Qt::white), QColor(0xf0, 0xf0, 0xf0), QColor(0x24, 0x24, 0x24), QColor(Qt::black)})
    EXPECT_GT(contrastOn(recording, panel), 150) << panel.name().toStdString();
  const struct {
    RecorderStatus status;
    bool dimmed;
  } cases[] = {
      {RecorderStatus::recording(), false},
      {RecorderStatus::stopped(), false},
      {RecorderStatus::paused(std::nullopt), true},
      {RecorderStatus::needsPermission(), true},
  };
  // The marks of each state at 48 px on a light and on a dark panel, to look at.
  QImage sheet(4 * 56, 2 * 56, QImage::Format_ARGB32);
  {
    QPainter p(&sheet);
    p.fillRect(0, 0, sheet.width(), 56, QColor(0xf0, 0xf0, 0xf0));
    p.fillRect(0, 56, sheet.width(), 56, QColor(0x24, 0x24, 0x24));
    const ProblemLine problem{QStringLiteral("The disk is almost full"), QString(),
                              ProblemLine::Fix::none, true};
    const QIcon states[] = {recording, TrayIcon::iconFor(RecorderStatus::paused(std::nullopt)),
                            TrayIcon::iconFor(RecorderStatus::recording(), problem),
                            TrayIcon::iconFor(RecorderStatus::needsPermission())};
    for (int row = 0; row < 2; ++row)
      for (int i = 0; i < 4; ++i) p.drawPixmap(i * 56 + 4, row * 56 + 4, states[i].pixmap(48, 48));
  }
  sheet.save(QStringLiteral(TOVI_SCREENSHOT_DIR "/tray-icons.png"));
  const int full = mostOpaque(recording);
  for (const auto& c : cases) {
    const int alpha = mostOpaque(TrayIcon::iconFor(c.status));
    if (c.dimmed)
      EXPECT_NEAR(alpha, full / 2, 3);
    else
      EXPECT_EQ(alpha, full);
  }
}

}  // namespace
}  // namespace tovi::shell
