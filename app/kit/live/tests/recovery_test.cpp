// The written end of a segment file and the start-up drop of frames whose video never reached it.
#include <gtest/gtest.h>

#include <QtCore/QSettings>
#include <fstream>

#include "service_fixture.h"
#include "tovi/log/log.h"

namespace tovi::live::test {
namespace {

namespace fs = std::filesystem;
using unwritten_frames::writtenEnd;

// Six frames of half a second each (pts 0 to 2500), two to a fragment.
const fs::path kSegment = fs::path(TOVI_FIXTURES_DIR) / "video" / "segment.mp4";

void copyPrefix(const fs::path& to, std::size_t bytes) {
  std::ifstream in(kSegment, std::ios::binary);
  std::vector<char> data(bytes);
  in.read(data.data(), static_cast<std::streamsize>(bytes));
  fs::create_directories(to.parent_path());
  std::ofstream(to, std::ios::binary).write(data.data(), in.gcount());
}

TEST(WrittenEnd, CountsOnlyPacketsWhollyInTheFile) {
  tovi::test::TempDir dir;
  const auto size = fs::file_size(kSegment);
  copyPrefix(dir.path() / "cut.mp4", 5000);   // the third fragment's first frame ends past the cut
  copyPrefix(dir.path() / "moov.mp4", 3137);  // the header only
  std::ofstream(dir.path() / "junk.mp4") << "not a movie at all";
  struct Case {
    fs::path file;
    std::optional<std::int64_t> end;
  } cases[] = {
      {kSegment, 3000},
      {dir.path() / "cut.mp4", 2000},
      {dir.path() / "moov.mp4", 0},
      {dir.path() / "missing.mp4", 0},
      {dir.path() / "junk.mp4", std::nullopt},
  };
  ASSERT_GT(size, 5000u);
  for (const auto& c : cases) {
    EXPECT_EQ(writtenEnd(QString::fromStdString(c.file.string())), c.end) << c.file;
  }
}

struct Recorded {
  std::int64_t segment = 0;
  std::vector<std::int64_t> frames;
};

Recorded recordAt(ServiceFixture& f, const QString& relative,
                  const std::vector<std::int64_t>& pts) {
  auto a = f.adapter();
  const QDateTime start = f.now.addDays(-1);
  Recorded r;
  r.segment = a.beginSegment(relative, wall(start), 64, 48);
  for (const std::int64_t p : pts) {
    RecordedFrame frame;
    frame.capturedAt = wall(start.addMSecs(p));
    frame.segmentID = r.segment;
    frame.ptsMilliseconds = p;
    frame.bundleID = QStringLiteral("org.example.editor");
    frame.appName = QStringLiteral("Editor");
    frame.lines.push_back(
        RecognizedLine{QStringLiteral("kept text"), QRectF(0, 0, 0.5, 0.1), TextSource::ocr, true});
    r.frames.push_back(a.recordFrame(frame));
  }
  a.finishSegment(r.segment, wall(start.addSecs(3)), 1);
  return r;
}

std::size_t storedFrames(ServiceFixture& f, const Recorded& r) {
  std::size_t n = 0;
  for (const auto id : r.frames) {
    try {
      f.engine->moment(id, "UTC");
      ++n;
    } catch (const app::ToviError&) {
    }
  }
  return n;
}

TEST(UnwrittenFrames, DropsWhatTheFileDoesNotHoldAndKeepsWhatItCannotJudge) {
  ServiceFixture f;
  copyPrefix(f.dir.path() / "segments/cut.mp4", 5000);
  std::ofstream(f.dir.path() / "segments/junk.mp4") << "junk";
  const auto cut = recordAt(f, QStringLiteral("segments/cut.mp4"), {0, 1000, 1999, 2000, 2500});
  const auto never = recordAt(f, QStringLiteral("segments/never.mp4"), {0, 500});
  const auto junk = recordAt(f, QStringLiteral("segments/junk.mp4"), {0, 500});
  // A segment whose video retention deleted after it was listed: its text stays.
  fs::copy_file(kSegment, f.dir.path() / "segments/deleted.mp4");
  const auto deleted = recordAt(f, QStringLiteral("segments/deleted.mp4"), {0, 500});
  const auto listed = f.engine->finishedSegmentVideos();
  ASSERT_EQ(listed.size(), 4u);
  f.engine->applyRetention(
      app::FfiRetentionAction{deleted.segment, app::FfiRetentionKind::deleteVideo,
                              f.absolute(QStringLiteral("segments/deleted.mp4")).toStdString()},
      std::nullopt);
  ASSERT_FALSE(fs::exists(f.dir.path() / "segments/deleted.mp4"));

  log::Capture log("Recovery");
  unwritten_frames::check(listed, *f.engine);
  EXPECT_EQ(storedFrames(f, cut), 3u);
  EXPECT_EQ(storedFrames(f, never), 0u);
  EXPECT_EQ(storedFrames(f, junk), 2u);
  EXPECT_EQ(storedFrames(f, deleted), 2u);
  EXPECT_TRUE(log.contains("Dropped 2 frames an interrupted run kept out of cut.mp4"));
  EXPECT_TRUE(log.contains("Dropped 2 frames an interrupted run kept out of never.mp4"));
  EXPECT_TRUE(log.contains("Could not read junk.mp4; its frames stay"));
}

TEST(UnwrittenFrames, TheHistoryPassRunsOncePerInstallation) {
  ServiceFixture f;
  const QString defaults = QString::fromStdString((f.dir.path() / "Tovi.conf").string());
  auto live = std::make_shared<LiveEngine>(f.engine);
  const auto never = recordAt(f, QStringLiteral("segments/never.mp4"), {0});
  std::stop_source stopped;
  stopped.request_stop();
  run(unwritten_frames::checkHistoryOnce(live, defaults, stopped.get_token()));
  EXPECT_EQ(storedFrames(f, never), 1u);  // stopped before its first segment: runs again later
  EXPECT_FALSE(QSettings(defaults, QSettings::IniFormat).contains("UnwrittenFramesHistoryChecked"));
  run(unwritten_frames::checkHistoryOnce(live, defaults));
  EXPECT_EQ(storedFrames(f, never), 0u);
  EXPECT_TRUE(
      QSettings(defaults, QSettings::IniFormat).value("UnwrittenFramesHistoryChecked").toBool());
  const auto later = recordAt(f, QStringLiteral("segments/later.mp4"), {0});
  run(unwritten_frames::checkHistoryOnce(live, defaults));
  EXPECT_EQ(storedFrames(f, later), 1u);
}

TEST(UnwrittenFrames, AFileRetentionChangedAfterItWasReadKeepsItsFrames) {
  // Between reading a file and dropping its frames, retention may delete the video (keeping the
  // text) or replace the file with a lighter copy: the frames then stay.
  enum class Meanwhile { nothing, videoDeleted, fileReplaced };
  const struct Case {
    const char* name;
    Meanwhile meanwhile;
    std::size_t left;
  } cases[] = {
      {"untouched: frames past the written end go", Meanwhile::nothing, 3},
      {"video deleted", Meanwhile::videoDeleted, 5},
      {"file replaced", Meanwhile::fileReplaced, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceFixture f;
    const fs::path file = f.dir.path() / "segments/cut.mp4";
    copyPrefix(file, 5000);
    const auto cut = recordAt(f, QStringLiteral("segments/cut.mp4"), {0, 1000, 1999, 2000, 2500});
    const auto listed = f.engine->finishedSegmentVideos();
    ASSERT_EQ(listed.size(), 1u);
    const auto read = unwritten_frames::read(listed[0]);
    ASSERT_EQ(read.writtenEnd, 2000);
    if (c.meanwhile == Meanwhile::videoDeleted) {
      f.engine->applyRetention(
          app::FfiRetentionAction{cut.segment, app::FfiRetentionKind::deleteVideo, listed[0].path},
          std::nullopt);
    } else if (c.meanwhile == Meanwhile::fileReplaced) {
      copyPrefix(f.dir.path() / "segments/.lighter.mp4", 5000);
      fs::rename(f.dir.path() / "segments/.lighter.mp4", file);
    }
    unwritten_frames::drop(read, *f.engine);
    EXPECT_EQ(storedFrames(f, cut), c.left);
  }
}

TEST(LiveEngineOpening, OpensOffTheCallersThreadAndDropsRecoveredSegmentsFrames) {
  tovi::test::TempDir dir;
  {
    auto engine = app::Engine::open(dir.path().string());
    EngineAdapter a(engine);
    const auto segment = a.beginSegment(QStringLiteral("segments/open.mp4"),
                                        wall(QDateTime::currentDateTimeUtc()), 64, 48);
    RecordedFrame frame;
    frame.capturedAt = wall(QDateTime::currentDateTimeUtc());
    frame.segmentID = segment;
    frame.bundleID = QStringLiteral("org.example.editor");
    frame.appName = QStringLiteral("Editor");
    a.recordFrame(frame);  // left unfinished: the run ended abruptly
  }
  const QString defaults = QString::fromStdString((dir.path() / "Tovi.conf").string());
  auto live = run(LiveEngine::open(QString::fromStdString(dir.path().string()), defaults));
  const auto nearest = run(live->call([](app::EngineProtocol& e) { return e.nearestMoment(0); }));
  EXPECT_FALSE(nearest);
  run(live->stopBackgroundCheck());  // joined: nothing of it runs after this
  run(live->stopBackgroundCheck());
  EXPECT_THROW(run(LiveEngine::open(QStringLiteral(" "), defaults)), app::ToviError);
}

// A POSIX rule is no zone name the engine can look up: it stands for a zone with that rule.
TEST(TimeZone, APosixRuleGivesAZoneOfThatRule) {
  const QByteArray saved = qgetenv("TZ");
  qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
  const QString id = currentTimeZoneId();
  const QTimeZone zone(id.toUtf8());
  ASSERT_TRUE(zone.isValid()) << id.toStdString();
  EXPECT_EQ(zone.offsetFromUtc(QDateTime(QDate(2025, 1, 15), QTime(12, 0), Qt::UTC)), 3600);
  EXPECT_EQ(zone.offsetFromUtc(QDateTime(QDate(2025, 7, 15), QTime(12, 0), Qt::UTC)), 7200);
  if (saved.isNull())
    qunsetenv("TZ");
  else
    qputenv("TZ", saved);
}

}  // namespace
}  // namespace tovi::live::test
