// Video segments benchmark: prints one table.
//   tovi_bench_media [--quick]
// Encoding: 1080p pictures of a scripted desktop session, each compression, milliseconds a picture.
// Reading: a picture at its presentation time, cold (file opened for it) and warm (file open; at
// random, and a forward scrub to the next picture), for key frames every 30 and every 300 pictures.
// Storage: an hour of ordinary desktop work (a kept picture every 4 s on average: typing,
// scrolling, a switch of window every 40 pictures), bytes per hour for each compression.
#include "tovi/media/hevc_reader.h"
#include "tovi/media/hevc_writer.h"
#include "tovi/media/testing/screens.h"
#include "tovi/video/compression.h"

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace tovi;
using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Stats {
  double mean = 0, p50 = 0, p95 = 0, max = 0;
};

Stats stats(std::vector<double> v) {
  Stats s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  for (double x : v) s.mean += x;
  s.mean /= static_cast<double>(v.size());
  s.p50 = v[v.size() / 2];
  s.p95 = v[std::min(v.size() - 1, v.size() * 95 / 100)];
  s.max = v.back();
  return s;
}

void row(const std::string& what, const Stats& s, const std::string& target = "") {
  std::printf("%-58s %9.1f %9.1f %9.1f %9.1f  %s\n", what.c_str(), s.mean, s.p50, s.p95, s.max,
              target.c_str());
}

// Writes `count` pictures `spacingMs` apart into `file`; returns milliseconds per picture.
std::vector<double> encode(const fs::path& file, const std::vector<media::BgraImage>& pictures,
                           int count, int spacingMs, const media::EncoderSettings& settings) {
  std::vector<double> times;
  media::HevcMp4Writer writer(file, 1920, 1080, settings);
  for (int i = 0; i < count; ++i) {
    const auto start = Clock::now();
    writer.write(pictures[static_cast<std::size_t>(i) % pictures.size()].view(),
                 static_cast<std::int64_t>(i) * spacingMs);
    times.push_back(ms(Clock::now() - start));
  }
  writer.finish();
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const fs::path dir =
      fs::temp_directory_path() / ("tovi-bench-media-" + std::to_string(::getpid()));
  fs::create_directories(dir);

  // The scripted session: distinct pictures, as kept frames are.
  const int sessionPictures = quick ? 120 : 900;  // an hour at a kept picture every 4 s
  std::vector<media::BgraImage> pictures;
  pictures.reserve(static_cast<std::size_t>(sessionPictures));
  for (int i = 0; i < sessionPictures; ++i)
    pictures.push_back(media::testing::desktopScene(1920, 1080, i, 40));

  std::printf("%-58s %9s %9s %9s %9s  %s\n", "measure (ms unless said)", "mean", "p50", "p95",
              "max", "target");

  // Encoding and storage, per compression: the hour as 12 segments of 300 s.
  for (const video::Compression compression : video::allCompressions) {
    const auto settings = video::HevcSettings::encoderSettings(compression);
    std::vector<double> perPicture, quality;
    std::uintmax_t bytes = 0;
    const int perSegment = 75;  // 300 s at a picture every 4 s
    for (int first = 0; first < sessionPictures; first += perSegment) {
      const fs::path file = dir / ("hour-" + std::to_string(first) + ".mp4");
      std::vector<media::BgraImage> slice(
          pictures.begin() + first,
          pictures.begin() + std::min(sessionPictures, first + perSegment));
      auto t = encode(file, slice, static_cast<int>(slice.size()), 4000, settings);
      perPicture.insert(perPicture.end(), t.begin(), t.end());
      bytes += fs::file_size(file);
      media::VideoFileReader reader(file);
      for (std::size_t i = 0; i < slice.size(); i += 15)
        quality.push_back(media::testing::psnr(
            reader.picture(static_cast<std::int64_t>(i) * 4000, 1920), slice[i]));
      fs::remove(file);
    }
    const double perHour = static_cast<double>(bytes) * 900.0 / sessionPictures;
    const std::string name(video::rawValue(compression));
    row("encode 1080p picture, " + name + " (" + settings.preset + ", crf " +
            std::to_string(int(settings.crf)) + ")",
        stats(perPicture));
    std::printf("%-58s %9.1f dB\n", ("picture quality (PSNR), " + name).c_str(),
                stats(quality).mean);
    std::printf("%-58s %9.1f MB%s\n", ("storage per hour of desktop work, " + name).c_str(),
                perHour / 1e6,
                compression == video::Compression::smaller ? "   target <= 35 MB" : "");
  }

  // Reading back, for two key-frame intervals.
  std::mt19937 random(7);
  std::vector<int> intervals{video::HevcSettings::keyFrameInterval, 300};
  for (int i = 2; i < argc; ++i) intervals.push_back(std::atoi(argv[i]));
  for (const int keyint : intervals) {
    auto settings = video::HevcSettings::encoderSettings(video::Compression::smaller);
    settings.keyFrameInterval = keyint;
    const fs::path file = dir / ("read-" + std::to_string(keyint) + ".mp4");
    const int count = 150;  // one 300 s segment at a picture every 2 s
    encode(file, pictures, count, 2000, settings);
    const std::string label = " (key frame every " + std::to_string(keyint) + ")";
    std::vector<double> cold, warmRandom, forward, thumb;
    for (int i = 0; i < (quick ? 10 : 30); ++i) {
      const std::int64_t pts = static_cast<std::int64_t>(random() % count) * 2000;
      const auto start = Clock::now();
      media::VideoFileReader reader(file);
      reader.picture(pts, 1920);
      cold.push_back(ms(Clock::now() - start));
    }
    media::VideoFileReader reader(file);
    for (int i = 0; i < (quick ? 20 : 60); ++i) {
      const std::int64_t pts = static_cast<std::int64_t>(random() % count) * 2000;
      const auto start = Clock::now();
      reader.picture(pts, 1920);
      warmRandom.push_back(ms(Clock::now() - start));
    }
    reader.picture(0, 1920);
    for (int i = 1; i < count; ++i) {
      const auto start = Clock::now();
      reader.picture(static_cast<std::int64_t>(i) * 2000, 1920);
      forward.push_back(ms(Clock::now() - start));
    }
    for (int i = 0; i < (quick ? 20 : 60); ++i) {
      const std::int64_t pts = static_cast<std::int64_t>(random() % count) * 2000;
      const auto start = Clock::now();
      reader.picture(pts, 720);
      thumb.push_back(ms(Clock::now() - start));
    }
    row("read 1080p picture, cold" + label, stats(cold));
    row("read 1080p picture, warm, random" + label, stats(warmRandom), "<= 30");
    row("read 1080p picture, warm, forward scrub" + label, stats(forward), "<= 30");
    row("read 720 px picture, warm, random" + label, stats(thumb), "<= 30");
    std::printf("%-58s %9.1f MB\n", ("segment of 150 pictures" + label).c_str(),
                static_cast<double>(fs::file_size(file)) / 1e6);
  }
  fs::remove_all(dir);
  return 0;
}
