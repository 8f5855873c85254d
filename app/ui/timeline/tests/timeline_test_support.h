/*
 * Builds model tracks from compact frame lists, pictures tagged by a byte, a desktop that records
 * each action, and a fixture that owns a TimelineModel over the fake memory service, a manual
 * clock and a single-threaded io_context. Tests start load() as a detached coroutine, answer the
 * fake's recorded calls by index with resolve or fail, then poll so the completions run. Call
 * indices count every request made since the fixture was built, including those of models replaced
 * by make(), because the fake service is shared.
 */
#pragma once
// Tracks, a recording desktop and a model harness for the timeline's tests. Dates are in
// Europe/London unless a test says otherwise.
#include <gtest/gtest.h>

#include <QtCore/QTimeZone>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "tovi/model/testing/fake_memory_service.h"
#include "tovi/runtime/manual_clock.h"
#include "tovi/ui/common/desktop_actions.h"
#include "tovi/ui/timeline/timeline_model.h"
#include "tovi_qt_printers.h"

namespace tovi::ui::test {

using model::DateRange;
using model::TimelineTrack;
using model::TrackFrame;
using model::TrackSegment;
using namespace std::chrono_literals;

inline QTimeZone london() { return QTimeZone(QByteArrayLiteral("Europe/London")); }

inline QDateTime at(int y, int mo, int d, int h, int mi = 0, int s = 0,
                    const QTimeZone& zone = london()) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), zone);
}

struct FrameSpec {
  std::int64_t id = 0;
  QDateTime at;
  QString app = QStringLiteral("org.gnome.TextEditor");
  std::optional<QString> host = std::nullopt;
};

// `count` frames `step` apart from `start`, ids from `firstId`, all of one application.
inline std::vector<FrameSpec> evenly(std::int64_t firstId, const QDateTime& start, int count,
                                     std::chrono::milliseconds step,
                                     const QString& app = QStringLiteral("org.gnome.TextEditor")) {
  std::vector<FrameSpec> frames;
  frames.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    frames.push_back({firstId + i, start.addMSecs(step.count() * i), app});
  return frames;
}

// a is taken by value and appended to; the order stays as given, and makeTrack works in list order
// without sorting by time.
inline std::vector<FrameSpec> operator+(std::vector<FrameSpec> a, const std::vector<FrameSpec>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Segments are runs of one application and host; a gap over 600 s starts a session.
inline TimelineTrack makeTrack(const DateRange& range, const std::vector<FrameSpec>& specs) {
  std::vector<TrackFrame> frames;
  std::vector<TrackSegment> segments;
  frames.reserve(specs.size());
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const FrameSpec& f = specs[i];
    // More than 600 s since the previous frame is a gap; exactly 600 s is not.
    const bool gap = i > 0 && specs[i - 1].at.secsTo(f.at) > 600;
    // The empty check comes first, so specs[i - 1] is never read for the first frame; a gap, or a
    // change of app or host, starts a new segment.
    if (segments.empty() || gap || specs[i - 1].app != f.app || specs[i - 1].host != f.host) {
      TrackSegment s;
      s.id = static_cast<std::int64_t>(segments.size());
      // The display name is the part after the last dot, so org.gnome.TextEditor gives TextEditor
      // and the title Notes - TextEditor.
      s.app = model::AppRef(f.app, f.app.section(QLatin1Char('.'), -1));
      s.host = f.host;
      s.title = QStringLiteral("Notes - ") + s.app.name;
      // Frame indexes are inclusive; the upper index and end time are widened below for every
      // frame that joins the segment.
      s.frames = {static_cast<std::int64_t>(i), static_cast<std::int64_t>(i)};
      s.range = DateRange(f.at, f.at);
      // Only a gap starts a session, so the first segment never does.
      s.startsSession = gap;
      segments.push_back(s);
    }
    segments.back().frames.upper = static_cast<std::int64_t>(i);
    segments.back().range.upper = f.at;
    frames.push_back({f.id, f.at, 0.1, segments.back().id});
  }
  // The range is used as given, whether or not the frames lie inside it.
  return TimelineTrack(range, std::move(frames), std::move(segments));
}

inline model::MemoryImage picture(int tag) {
  model::MemoryImage image;
  image.width = 4;
  image.height = 2;
  image.bytesPerLine = 16;
  // Two lines of 16 bytes make 32 bytes, all set to the tag, which tagOf reads back from the first
  // byte as 0 to 255.
  image.pixels = QByteArray(32, static_cast<char>(tag));
  return image;
}

inline int tagOf(const model::MemoryImage& image) {
  return static_cast<unsigned char>(image.pixels.at(0));
}

class RecordingDesktop final : public DesktopActions {
 public:
  void copyText(const QString& text) override { copiedTexts.push_back(text); }
  void copyImage(const model::MemoryImage& image) override { copied.push_back(image); }
  void openUrl(const QUrl& url) override { opened.push_back(url); }
  void launchApplication(const QString& id) override { launched.push_back(id); }
  std::vector<QString> copiedTexts;
  std::vector<model::MemoryImage> copied;
  std::vector<QUrl> opened;
  std::vector<QString> launched;
};

// A model on a single-threaded context with the fake service and a manual clock. Members are
// declared so that the context outlives everything that may hold a suspended coroutine.
class TimelineHarness : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order, so the model goes first and io last.
  asio::io_context io;
  runtime::ManualClock clock;
  std::shared_ptr<model::testing::FakeMemoryService> memory =
      std::make_shared<model::testing::FakeMemoryService>();
  std::shared_ptr<RecordingDesktop> desktop = std::make_shared<RecordingDesktop>();
  // The opening moment that SetUp passes to the model.
  QDateTime reference = at(2025, 3, 12, 14, 37);
  std::unique_ptr<TimelineModel> model;

  void SetUp() override { make(reference); }
  void TearDown() override { model.reset(); }

  // Replaces the model and destroys the previous one; the fake service and the desktop carry over.
  void make(const QDateTime& now, double pointsPerFrame = TimelineMetrics::defaultPointsPerFrame) {
    model = std::make_unique<TimelineModel>(memory, now, pointsPerFrame, io.get_executor(), clock,
                                            desktop, LocalCalendar(london()));
  }

  void poll() {
    // A poll that runs out of work leaves the context stopped, and later polls would run nothing
    // without restart.
    io.restart();
    io.poll();
  }
  // Lets everything ready run first, so sleeps started by now count from the current time.
  void advance(runtime::Clock::duration d) {
    poll();
    clock.advance(d);
    poll();
  }

  // Starts the first load and answers it with `track`.
  void loadFirst(const TimelineTrack& track) {
    startFirstLoad();
    // The first load is taken to be the newest request.
    const std::size_t call = memory->timelineTrackCalls.count() - 1;
    memory->timelineTrackCalls.resolve(call, track);
    poll();
  }
  void startFirstLoad() {
    asio::co_spawn(io, model->load(), asio::detached);
    poll();
  }

  DateRange trackRequest(std::size_t call) const {
    return std::get<0>(memory->timelineTrackCalls.arguments(call));
  }
  std::int64_t imageRequest(std::size_t call) const {
    return std::get<0>(memory->imageCalls.arguments(call));
  }
  std::vector<std::int64_t> imageRequests() const {
    std::vector<std::int64_t> ids;
    for (std::size_t i = 0; i < memory->imageCalls.count(); ++i) ids.push_back(imageRequest(i));
    return ids;
  }
  std::int64_t selectedID() const {
    // -1 stands for no selection.
    return model->selectedFrame() ? model->selectedFrame()->id : -1;
  }
};

}  // namespace tovi::ui::test
