#pragma once
// A memory service over the real engine in a temporary data directory, with doubles for the
// recorder, the frame source and the reducer, a fixed clock and the UTC zone.
#include <QtCore/QTimeZone>
#include <filesystem>

#include "live_test_support.h"
#include "tovi/live/conversions.h"
#include "tovi_test_util.h"

namespace tovi::live::test {

inline WallTime wall(const QDateTime& date) {
  return WallTime(std::chrono::milliseconds(date.toMSecsSinceEpoch()));
}

struct ServiceFixture {
  tovi::test::TempDir dir;
  std::shared_ptr<app::EngineProtocol> engine;
  std::shared_ptr<CountingEngine> counted;  // the engine as the service reaches it
  std::shared_ptr<LiveEngine> live;
  RecorderMaker recorders;
  std::shared_ptr<FakeFrameSource> frames = std::make_shared<FakeFrameSource>();
  std::shared_ptr<FakeReducer> reducer = std::make_shared<FakeReducer>();
  std::shared_ptr<system::LoginItem> loginItem;
  std::atomic<bool> screenAllowed{true};
  QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc());
  std::shared_ptr<LiveMemoryService> service;

  ServiceFixture() {
    engine = app::Engine::open(dir.path().string());
    counted = std::make_shared<CountingEngine>(engine);
    live = std::make_shared<LiveEngine>(counted);
    system::LoginItem::Paths paths;
    paths.userDirectory = QString::fromStdString((dir.path() / "autostart").string());
    paths.executable = QStringLiteral("/opt/tovi/tovi-app");
    loginItem = std::make_shared<system::LoginItem>(paths);
    LiveMemoryService::Parts parts;
    parts.recorderFactory = recorders.factory();
    parts.frames = frames;
    parts.reducer = reducer;
    parts.loginItem = loginItem;
    parts.screenCaptureAllowed = [this] { return screenAllowed.load(); };
    parts.now = [this] { return now; };
    parts.timeZoneId = [] { return QStringLiteral("UTC"); };
    service = std::make_shared<LiveMemoryService>(live, QString::fromStdString(dir.path().string()),
                                                  parts);
  }

  EngineAdapter adapter() { return EngineAdapter(engine); }

  // One finished segment holding one frame per entry of `texts`, a minute apart from `start`,
  // in one span of `bundleID`. Answers the frame ids.
  std::vector<std::int64_t> record(const QDateTime& start, const QString& bundleID,
                                   const std::vector<QString>& texts,
                                   const QString& relativePath = {}) {
    auto a = adapter();
    const QString path = relativePath.isEmpty()
                             ? QStringLiteral("segments/%1.mp4").arg(start.toMSecsSinceEpoch())
                             : relativePath;
    const std::int64_t segment = a.beginSegment(path, wall(start), 1920, 1080);
    const std::int64_t span = a.beginSpan(bundleID, bundleID.toUpper(), QStringLiteral("Window"),
                                          std::nullopt, wall(start));
    std::vector<std::int64_t> ids;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      RecordedFrame frame;
      frame.capturedAt = wall(start.addSecs(60 * static_cast<qint64>(i)));
      frame.segmentID = segment;
      frame.ptsMilliseconds = 60'000 * static_cast<std::int64_t>(i);
      frame.bundleID = bundleID;
      frame.appName = bundleID.toUpper();
      frame.windowTitle = QStringLiteral("Window");
      frame.changeRatio = 0.5f;
      frame.lines.push_back(
          RecognizedLine{texts[i], QRectF(0.1, 0.1, 0.5, 0.05), TextSource::ocr, true});
      ids.push_back(a.recordFrame(frame));
    }
    const QDateTime end = start.addSecs(60 * static_cast<qint64>(texts.size()));
    a.endSpan(span, wall(end));
    a.finishSegment(segment, wall(end), 4096);
    return ids;
  }

  QString absolute(const QString& relative) const {
    return QString::fromStdString((dir.path() / relative.toStdString()).string());
  }
};

}  // namespace tovi::live::test
