// Text of real xterm windows on the headless desktop, read from screenshots.
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <algorithm>
#include <sstream>

#include "../tests/recognizer_test_util.h"
#include "tovi/desktop/desktop.h"
#include "tovi/text/read_plan.h"
#include "tovi/text/testing/pages.h"
#include "tovi/text/text_recognizer.h"
#include "tovi/text/tile_signature.h"

namespace tovi::text {
namespace {

using desktop::Desktop;

// The window's own area on the screen (without the window manager's frame).
QRect windowGeometry(Desktop& d, std::uint32_t window) {
  // Reads xwininfo's text report line by line; each value is the integer after the line's first
  // colon, and a field that never appears stays 0.
  std::string out;
  d.run({"xwininfo", "-id", std::to_string(window)}, &out);
  std::istringstream in(out);
  std::string line;
  int x = 0, y = 0, w = 0, h = 0;
  // std::stoi throws when no number follows the colon.
  const auto value = [](const std::string& l) { return std::stoi(l.substr(l.find(':') + 1)); };
  while (std::getline(in, line)) {
    if (line.find("Absolute upper-left X:") != std::string::npos) x = value(line);
    if (line.find("Absolute upper-left Y:") != std::string::npos) y = value(line);
    if (line.find("Width:") != std::string::npos) w = value(line);
    if (line.find("Height:") != std::string::npos) h = value(line);
  }
  return QRect(x, y, w, h);
}

// Bands of rows holding ink inside `area` (ink: pixels far from the area's commonest grey), each
// with the columns its ink spans: where the lines of text are drawn.
std::vector<QRect> inkBands(const QImage& image, QRect area) {
  // The grey copy gives one byte per pixel; clipping the area to the image keeps every scan-line
  // index in range.
  const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
  area &= grey.rect();
  std::vector<int> histogram(256);
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) ++histogram[grey.constScanLine(y)[x]];
  // The ground is the most frequent grey level in the area, which is the window background in both
  // the light and the dark theme.
  const int ground = int(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
  std::vector<QRect> bands;
  QRect band;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    int left = -1, right = -1;
    for (int x = area.left(); x <= area.right(); ++x) {
      // Ink differs from the ground by more than 96 of 255 levels, so faint anti-aliased edges do
      // not widen the bands.
      if (std::abs(grey.constScanLine(y)[x] - ground) > 96) {
        if (left < 0) left = x;
        right = x;
      }
    }
    // Consecutive rows with ink join one band whose columns are the union of theirs; the first row
    // without ink closes it. Rows 10 to 27 with ink and row 28 empty give a band of top 10, height
    // 18.
    if (left >= 0) {
      band = band.isNull() ? QRect(left, y, right - left + 1, 1)
                           : band.united(QRect(left, y, right - left + 1, 1));
    } else if (!band.isNull()) {
      bands.push_back(band);
      band = QRect();
    }
  }
  // A band still open at the area's bottom row is closed here.
  if (!band.isNull()) bands.push_back(band);
  return bands;
}

struct Shot {
  std::shared_ptr<QImage> image;
  TextFrame frame() const {
    // The image travels as keepAlive, so the pixel view stays valid as long as the recognizer
    // holds the frame.
    return {{image->constBits(), image->width(), image->height(), image->bytesPerLine()}, image};
  }
};

// A screenshot that cannot be loaded gives a null image; the test is marked failed but continues.
Shot screenshot(Desktop& d, const std::string& name) {
  const std::string path = d.scratch() + "/" + name + ".png";
  d.screenshot(path);
  auto image = std::make_shared<QImage>(
      QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_ARGB32));
  EXPECT_FALSE(image->isNull());
  return {image};
}

// One line has a non-ASCII letter and others carry digits and punctuation, so the comparison
// covers more than plain words.
const std::vector<std::string> kLines = {
    "Quarterly report for March", "Invoice 4471 is due on 15 May", "El año pasado trabajamos mucho",
    "Backups finished at 02:14"};

class TextOnDesktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::ensureGuiApplication(); }
  void SetUp() override {
    if (!Desktop::available()) GTEST_SKIP() << "no headless desktop on this machine";
  }
};

TEST_F(TextOnDesktop, ReadsTerminalTextWhereItIsDrawnInBothThemes) {
  Desktop d;
  // The same lines in a light and a dark window, far apart, so one screenshot tests both themes.
  const auto light = d.openXterm("light notes", kLines,
                                 {.x = 40, .y = 60, .columns = 50, .rows = 8, .fontPixels = 18});
  const auto dark =
      d.openXterm("dark notes", kLines,
                  {.x = 1000, .y = 400, .columns = 50, .rows = 8, .fontPixels = 18, .dark = true});
  const Shot shot = screenshot(d, "both");
  TextRecognizer recognizer;
  const auto lines = test::run(recognizer.recognizeText(shot.frame()));
  const QSize size = shot.image->size();

  for (auto window : {light, dark}) {
    const QRect area = windowGeometry(d, window);
    SCOPED_TRACE(window == light ? "light" : "dark");
    std::vector<const RecognizedLine*> inside;
    for (const auto& l : lines) {
      // Boxes are normalised, so the centre is scaled to pixels before testing whether the line
      // lies in this window.
      const QPointF c(l.box.center().x() * size.width(), l.box.center().y() * size.height());
      if (QRectF(area).contains(c)) inside.push_back(&l);
    }
    // The lines, then the cursor's band; each line lies on its band of ink. How near is measured
    // on the window itself (whatever the font's metrics on this machine): a quarter of the line
    // pitch up or down, half a character's advance (the terminal's font is monospaced) across.
    ASSERT_GE(inside.size(), kLines.size());
    const auto bands = inkBands(*shot.image, area);
    ASSERT_EQ(bands.size(), kLines.size() + 1);
    // The average distance between line tops: first to last over three gaps, so tops at 100 and
    // 163 give a pitch of 21.
    const double pitch =
        double(bands[kLines.size() - 1].top() - bands[0].top()) / double(kLines.size() - 1);
    for (std::size_t i = 0; i < kLines.size(); ++i) {
      EXPECT_EQ(inside[i]->text.toStdString(), kLines[i]);
      const QRectF box(inside[i]->box.x() * size.width(), inside[i]->box.y() * size.height(),
                       inside[i]->box.width() * size.width(),
                       inside[i]->box.height() * size.height());
      const QRect band = bands[i];
      // Band width over the line's length in UTF-16 units; each character of these lines, ñ
      // included, is one unit.
      const double advance = band.width() / double(QString::fromStdString(kLines[i]).size());
      SCOPED_TRACE(QStringLiteral("line %1 read at (%2, %3, %4, %5), ink at (%6, %7, %8, %9)")
                       .arg(i)
                       .arg(box.x())
                       .arg(box.y())
                       .arg(box.width())
                       .arg(box.height())
                       .arg(band.x())
                       .arg(band.y())
                       .arg(band.width())
                       .arg(band.height())
                       .toStdString());
      EXPECT_NEAR(box.left(), band.left(), advance / 2);
      // QRect::right() is left + width - 1, so 1 is added to meet the floating box's right edge.
      EXPECT_NEAR(box.right(), band.right() + 1, advance / 2);
      EXPECT_NEAR(box.top(), band.top(), pitch / 4);
      EXPECT_NEAR(box.bottom(), band.bottom() + 1, pitch / 4);
    }
  }
}

TEST_F(TextOnDesktop, TypingAWordRereadsASmallRegion) {
  Desktop d;
  const auto window = d.openXterm(
      "typing", kLines, {.x = 200, .y = 200, .columns = 60, .rows = 10, .fontPixels = 18});
  d.focus(window);
  TextRecognizer recognizer;
  const Shot before = screenshot(d, "before");
  const auto previous = test::run(recognizer.recognizeText(before.frame()));
  const auto baseline = *TileSignature::make(before.frame().pixels);

  d.type("hello");
  // Gives the terminal time to draw the typed word before the second screenshot.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const Shot after = screenshot(d, "after");
  const auto signature = *TileSignature::make(after.frame().pixels);
  // Both screenshots have one size, so changedTiles yields flags; the plan must be partial and
  // hold one region, the typed word being in one place.
  const auto plan = ReadPlan::make(*signature.changedTiles(baseline), signature, previous);
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->regions.size(), 1u);
  // The read rectangle is normalised, so its area is a fraction of the frame: under 5%.
  EXPECT_LT(plan->regions[0].read.width() * plan->regions[0].read.height(), 0.05);
  auto merged =
      plan->merge(previous, test::run(recognizer.recognizeText(after.frame(), plan->readRects())));
  auto whole = test::run(recognizer.recognizeText(after.frame()));
  // Sorted by top, then left, because merge places kept previous lines before newly read ones.
  const auto byPosition = [](const RecognizedLine& a, const RecognizedLine& b) {
    return a.box.top() != b.box.top() ? a.box.top() < b.box.top() : a.box.left() < b.box.left();
  };
  std::sort(merged.begin(), merged.end(), byPosition);
  std::sort(whole.begin(), whole.end(), byPosition);
  EXPECT_EQ(testing::texts(merged), testing::texts(whole));
  const auto texts = testing::texts(whole);
  EXPECT_NE(std::find_if(texts.begin(), texts.end(),
                         [](const QString& t) { return t.contains(QStringLiteral("hello")); }),
            texts.end());
}

}  // namespace
}  // namespace tovi::text
