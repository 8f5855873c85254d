#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <future>
#include <latch>
#include <thread>

#include "tovi/ocr/engine.h"
#include "tovi/ocr/picture.h"
#include "tovi/ocr/workers.h"
#include "tovi/text/testing/pages.h"

namespace tovi::ocr {
namespace {

using text::testing::Theme;

// A BGRA picture filled with one grey, with a patch of another.
struct Picture {
  int width, height;
  std::vector<std::uint8_t> bytes;
  Picture(int w, int h, std::uint8_t ground)
      : width(w), height(h), bytes(std::size_t(w * h * 4), ground) {}
  void fill(PixelRect r, std::uint8_t grey) {
    for (int y = r.y; y < r.y + r.height; ++y)
      for (int x = r.x; x < r.x + r.width; ++x)
        for (int c = 0; c < 3; ++c) bytes[std::size_t((y * width + x) * 4 + c)] = grey;
  }
  BgraView view() const { return {bytes.data(), width, height, std::ptrdiff_t(width) * 4}; }
};

TEST(PrepareForReading, MakesEveryGroundWhiteAndKeepsTheArea) {
  Picture p(128, 64, 0xf0);       // a light ground
  p.fill({64, 0, 64, 64}, 0x20);  // a dark panel on the right
  p.fill({10, 10, 4, 4}, 0x10);   // dark ink on the light ground
  p.fill({80, 10, 4, 4}, 0xe0);   // light ink on the dark panel
  const GreyPicture g = prepareForReading(p.view(), {0, 0, 128, 64});
  ASSERT_EQ(g.width, 128);
  ASSERT_EQ(g.height, 64);
  const auto at = [&](int x, int y) { return int(g.pixels[std::size_t(y * g.width + x)]); };
  EXPECT_GT(at(30, 30), 200);   // light ground stays light
  EXPECT_LT(at(11, 11), 50);    // dark ink stays dark
  EXPECT_GT(at(100, 30), 200);  // dark panel turned light
  EXPECT_LT(at(81, 11), 50);    // its light ink turned dark

  // Grounds of any shade become white, block by block, so that a coloured panel or bubble reads
  // as page (not as a picture), and ink on it stays dark.
  Picture panels(128, 64, 0xff);
  panels.fill({0, 0, 64, 64}, 0x90);   // a mid-grey panel
  panels.fill({10, 10, 4, 4}, 0x20);   // with dark ink
  panels.fill({64, 0, 64, 64}, 0x50);  // a dark bubble
  panels.fill({80, 10, 4, 4}, 0xe0);   // with light ink
  const GreyPicture flat = prepareForReading(panels.view(), {0, 0, 128, 64});
  const auto flatAt = [&](int x, int y) {
    return int(flat.pixels[std::size_t(y * flat.width + x)]);
  };
  EXPECT_EQ(flatAt(40, 40), 255);
  EXPECT_LT(flatAt(11, 11), 80);
  EXPECT_EQ(flatAt(100, 40), 255);
  EXPECT_LT(flatAt(81, 11), 80);

  // An area is clipped to the frame; scale enlarges; an invalid frame or an area outside gives
  // nothing.
  const GreyPicture part = prepareForReading(p.view(), {100, 40, 100, 100}, 2);
  EXPECT_EQ(part.area, (PixelRect{100, 40, 28, 24}));
  EXPECT_EQ(part.width, 56);
  EXPECT_EQ(part.height, 48);
  EXPECT_TRUE(prepareForReading(p.view(), {200, 200, 10, 10}).pixels.empty());
  EXPECT_TRUE(prepareForReading(BgraView{}, {0, 0, 10, 10}).pixels.empty());
}

TEST(Engine, ReadsLinesInFramePixelsAndHonoursItsLimits) {
  const auto page = text::testing::renderLines(
      {900, 300}, Theme::dark,
      {QStringLiteral("Limits are kept"), QStringLiteral("Second line here")}, 22);
  const auto frame = page.frame();
  Engine engine(Models::installed().fast);
  const GreyPicture picture = prepareForReading(frame.pixels, {0, 0, 900, 300});

  // Only the second line's region, found where it was drawn.
  const QRect ink = page.lines[1].ink;
  const PixelRect region{ink.x() - 10, ink.y() - 8, ink.width() + 20, ink.height() + 16};
  const auto lines = engine.read(picture, {region}, 6);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "Second line here");
  EXPECT_NEAR(lines[0].box.x, ink.x(), 3);
  EXPECT_NEAR(lines[0].box.y, ink.y(), 3);
  EXPECT_GT(lines[0].confidence, 0.5f);

  // A read past its deadline or whose stop is requested fails instead of returning partial text.
  EXPECT_THROW(engine.read(picture, {picture.area}, 6,
                           {.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1),
                            .stop = {}}),
               OcrError);
  std::stop_source stop;
  stop.request_stop();
  EXPECT_THROW(engine.read(picture, {picture.area}, 6,
                           {.deadline = std::chrono::steady_clock::time_point::max(),
                            .stop = stop.get_token()}),
               OcrError);
  // The engine reads again normally afterwards; lines lower than the minimum are left out.
  EXPECT_EQ(engine.read(picture, {picture.area}, 6).size(), 2u);
  EXPECT_TRUE(engine.read(picture, {picture.area}, 200).empty());

  EXPECT_THROW(Engine(ModelSet{"/nonexistent", "eng", 1}), OcrError);
}

TEST(Workers, AHangingJobDoesNotHoldUpTheNextAndWorkersRunNiced) {
  Workers workers(7, 1);
  const ModelSet model = Models::installed().fast;
  std::latch release(1);
  std::promise<void> firstStarted;
  std::promise<int> secondNice;
  workers.submit(
      model,
      [&](Engine&) {
        firstStarted.set_value();
        release.wait();
      },
      [](const OcrError&) {});
  firstStarted.get_future().wait();
  workers.submit(
      model,
      [&](Engine&) { secondNice.set_value(getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)))); },
      [](const OcrError&) {});
  auto nice = secondNice.get_future();
  ASSERT_EQ(nice.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(nice.get(), 7);
  release.count_down();

  std::promise<std::string> failure;
  workers.submit(
      ModelSet{"/nonexistent", "eng", 1}, [](Engine&) { ADD_FAILURE() << "ran without an engine"; },
      [&](const OcrError& e) { failure.set_value(e.what()); });
  EXPECT_NE(failure.get_future().get().find("/nonexistent"), std::string::npos);
}

TEST(Workers, AnIdleWorkerGoesWithItsEnginesAfterTheReleaseDelay) {
  Workers workers(0, 1, std::chrono::milliseconds(200));
  const ModelSet model = Models::installed().fast;
  for (int round = 0; round < 2; ++round) {  // a job after the release starts a worker again
    std::promise<void> ran;
    workers.submit(
        model, [&](Engine&) { ran.set_value(); }, [](const OcrError&) {});
    ran.get_future().wait();
    EXPECT_EQ(workers.workerCount(), 1u);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (workers.workerCount() > 0 && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(workers.workerCount(), 0u);
  }
}

}  // namespace
}  // namespace tovi::ocr
