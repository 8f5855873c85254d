// A keystroke to cards shown on the year-sized benchmark memory, through the real search model
// and memory service: the query is set as typing sets it, the model waits out its 150 ms pause,
// searches the engine and shows its cards; the first nine cards (three rows, what the screen
// shows at once) then ask for their 720-pixel thumbnails, cut from real HEVC segment files.
// Targets: first cards within 200 ms of the pause's end for a common word, thumbnails within
// 500 ms. Beside them, the bare baseline of the same run: the same nine pictures decoded with
// plain FFmpeg calls (open, seek, decode to the picture, scale to 720), one thread each, from
// cold files, which is the floor of what the memory can do.
//
// Then the overlay in the running application over the same memory (see overlay_figures.h): the
// search hot key, Return on a card, a second launch.
//
// tovi_bench_search [--data DIR] [--days N] [--reps N] [--overlay-runs N]
// The data set is the engine benchmark's (built and cached on first use; the year takes a while).
// The benchmark works on a copy of its database; the segment files the visible hits point at are
// written for real (rendered desktop text), so every thumbnail opens and decodes a cold file.
#include <QtCore/QCoreApplication>
#include <QtGui/QFont>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <sys/resource.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "overlay_figures.h"
#include "tovi/app/core/engine.h"
#include "tovi/bench/dataset.h"
#include "tovi/bench/generator.h"
#include "tovi/live/live_engine.h"
#include "tovi/live/live_memory_service.h"
#include "tovi/live/video_media.h"
#include "tovi/runtime/clock.h"
#include "tovi/runtime/pool.h"
#include "tovi/ui/search/search_model.h"
#include "tovi/video/segment_writer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tovi::ui::SearchModel;

constexpr std::size_t kVisibleCards = 9;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// CPU time of the whole process so far (all threads), in milliseconds.
double cpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto msOf = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return msOf(usage.ru_utime) + msOf(usage.ru_stime);
}

template <class T>
T wait(asio::awaitable<T> op) {
  auto f = asio::co_spawn(tovi::runtime::processPool(), std::move(op), asio::use_future);
  return f.get();
}

// A 1080p desktop of text as the recorder writes it, holding a picture at each of `pts` (ms from
// the segment's start), each after the nine frames 2 s apart that lead up to it (the frames a
// reader decodes from the key frame before it), moved to `file`.
void writeSegment(const fs::path& scratch, const fs::path& file, std::set<std::int64_t> pts) {
  std::set<std::int64_t> frames{0};
  for (std::int64_t p : pts)
    for (int k = 0; k < 10; ++k)
      if (p - 2000 * k > 0) frames.insert(p - 2000 * k);
  const fs::path dir = scratch / "writing";
  fs::remove_all(dir);
  auto writer = tovi::video::SegmentWriter::create(dir, tovi::video::Compression::smaller, 300.0);
  QImage image(1920, 1080, QImage::Format_RGB32);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(18);
  const auto start = std::chrono::system_clock::time_point(std::chrono::seconds(1'748'736'000));
  std::optional<tovi::video::SegmentHandle> handle;
  for (std::int64_t at : frames) {
    image.fill(QColor(250, 250, 248));
    QPainter p(&image);
    p.setFont(font);
    p.setPen(QColor(30, 30, 30));
    for (int line = 0; line < 44; ++line)
      p.drawText(40, 40 + 23 * line,
                 QStringLiteral("%1  line %2 of the ledger: invoices, meetings and release notes")
                     .arg(at)
                     .arg(line));
    p.end();
    tovi::video::VideoFrame frame{
        {image.constBits(), 1920, 1080, static_cast<int>(image.bytesPerLine())},
        start + std::chrono::milliseconds(at)};
    handle = wait(writer->append(frame)).segment;
  }
  wait(writer->finish());
  fs::create_directories(file.parent_path());
  fs::rename(dir / handle->relativePath, file);
}

struct Run {
  double cpu = -1;         // CPU ms from typing to the visible cards' thumbnails
  double cards = -1;       // ms from the pause's end to the cards
  double firstRow = -1;    // ms from the pause's end to the first row's three thumbnails
  double thumbnails = -1;  // ms from the pause's end to the visible cards' thumbnails
  std::size_t hits = 0;
};

struct Bench {
  asio::io_context io;
  std::shared_ptr<tovi::live::LiveMemoryService> service;
  std::unique_ptr<SearchModel> model;

  // Runs the main thread until `done` or the limit.
  bool pump(const std::function<bool()>& done, Clock::duration limit = std::chrono::seconds(10)) {
    const auto end = Clock::now() + limit;
    while (!done() && Clock::now() < end) {
      io.restart();
      io.run_for(std::chrono::milliseconds(1));
    }
    return done();
  }

  Run type(const QString& text) {
    Run run;
    const auto typed = Clock::now();
    const auto pauseEnd = typed + SearchModel::searchDebounce;
    bool shown = false;
    auto hitsConnection = QObject::connect(model.get(), &SearchModel::hitsChanged, [&] {
      if (model->hits().empty()) return;
      shown = true;
      run.cards = ms(Clock::now() - pauseEnd);
      run.hits = model->hits().size();
      const std::size_t visible = std::min(kVisibleCards, model->hits().size());
      for (std::size_t i = 0; i < visible; ++i) model->requestThumbnail(model->hits()[i]);
    });
    auto imagesConnection = QObject::connect(model.get(), &SearchModel::imagesChanged, [&] {
      if (!shown) return;
      const std::size_t visible = std::min(kVisibleCards, model->hits().size());
      if (run.firstRow < 0 && model->images().size() >= std::min<std::size_t>(3, visible))
        run.firstRow = ms(Clock::now() - pauseEnd);
      if (run.thumbnails < 0 && model->images().size() >= visible)
        run.thumbnails = ms(Clock::now() - pauseEnd);
    });
    const double cpuBefore = cpuMs();
    model->setQuery(text);
    pump([&] { return run.thumbnails >= 0 || (model->hasSearched() && model->hits().empty()); });
    if (run.thumbnails >= 0) run.cpu = cpuMs() - cpuBefore;
    QObject::disconnect(hitsConnection);
    QObject::disconnect(imagesConnection);
    return run;
  }

  void reset() {
    model->setQuery(QString());
    // The recent moments of the last day (none: the data set's year lies in the past).
    pump([] { return false; }, std::chrono::milliseconds(300));
    wait(service->releaseImageMemory());
  }
};

// One picture the bare way: the file opened, the decoder seeked to the key frame before `pts`
// (milliseconds) and run up to it, the picture scaled to at most 720 on its longer side. Answers
// false when any step fails.
bool bareDecode(const fs::path& file, std::int64_t pts) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0) return false;
  const AVCodec* codec = nullptr;
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  AVCodecContext* decoder = index >= 0 ? avcodec_alloc_context3(codec) : nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  bool found = false;
  if (decoder && avcodec_parameters_to_context(decoder, format->streams[index]->codecpar) >= 0 &&
      avcodec_open2(decoder, codec, nullptr) >= 0) {
    const AVRational base = format->streams[index]->time_base;
    const std::int64_t ts = av_rescale_q(pts, AVRational{1, 1000}, base);
    av_seek_frame(format, index, ts, AVSEEK_FLAG_BACKWARD);
    while (!found && av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == index && avcodec_send_packet(decoder, packet) >= 0)
        while (!found && avcodec_receive_frame(decoder, frame) >= 0)
          found = frame->best_effort_timestamp >= ts;
      av_packet_unref(packet);
    }
    if (found) {
      const double ratio = 720.0 / std::max(frame->width, frame->height);
      const int w = static_cast<int>(frame->width * ratio);
      const int h = static_cast<int>(frame->height * ratio);
      SwsContext* scale =
          sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), w,
                         h, AV_PIX_FMT_BGRA, SWS_AREA, nullptr, nullptr, nullptr);
      std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
      std::uint8_t* planes[4] = {pixels.data(), nullptr, nullptr, nullptr};
      const int strides[4] = {w * 4, 0, 0, 0};
      found = scale && sws_scale(scale, frame->data, frame->linesize, 0, frame->height, planes,
                                 strides) == h;
      sws_freeContext(scale);
    }
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&format);
  return found;
}

// Milliseconds and CPU milliseconds to decode all `pictures` the bare way, one thread each; -1
// when one failed.
std::pair<double, double> bareDecodeAll(
    const std::vector<std::pair<fs::path, std::int64_t>>& pictures) {
  std::vector<char> ok(pictures.size(), 0);
  std::vector<std::thread> threads;
  const double cpuBefore = cpuMs();
  const auto start = Clock::now();
  for (std::size_t i = 0; i < pictures.size(); ++i)
    threads.emplace_back([&, i] { ok[i] = bareDecode(pictures[i].first, pictures[i].second); });
  for (auto& t : threads) t.join();
  const double took = ms(Clock::now() - start);
  if (!std::all_of(ok.begin(), ok.end(), [](char c) { return c != 0; })) return {-1, -1};
  return {took, cpuMs() - cpuBefore};
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
}

}  // namespace

int main(int argc, char** argv) {
  // The overlay's runs start this program again.
  if (const int code = tovi::bench::overlay::child(argc, argv); code >= 0) return code;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  tovi::bench::DatasetSpec spec = tovi::bench::year_spec();
  fs::path root =
      fs::absolute(fs::path(argv[0])).parent_path().parent_path().parent_path() / "bench-data";
  int reps = 7;
  int overlayRuns = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--overlay-runs" && i + 1 < argc) {
      overlayRuns = std::max(0, std::atoi(argv[++i]));
    } else if (a == "--data" && i + 1 < argc) {
      root = argv[++i];
    } else if (a == "--days" && i + 1 < argc) {
      spec = tovi::bench::days_spec(std::atoi(argv[++i]), false);
    } else if (a == "--reps" && i + 1 < argc) {
      reps = std::max(1, std::atoi(argv[++i]));
    } else {
      std::cerr
          << "usage: tovi_bench_search [--data DIR] [--days N] [--reps N] [--overlay-runs N]\n";
      return 2;
    }
  }
  // Absolute: the engine hands out segment paths under the folder it was opened with, and the
  // application's runs open the copy from elsewhere.
  root = fs::absolute(root);
  const tovi::bench::Dataset ds = tovi::bench::ensure_dataset(root, spec, std::cerr);

  // A scratch copy of the database, with real video where the measured hits point.
  const fs::path scratch = root / "search-scratch";
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  for (const auto& entry : fs::directory_iterator(ds.data_dir))
    if (entry.is_regular_file() && entry.path().filename().string().starts_with("tovi.sqlite"))
      fs::copy_file(entry.path(), scratch / entry.path().filename());
  tovi::bench::Generator words(ds.spec.config);
  const std::vector<std::pair<std::string, QString>> cases = {
      {"common word", QString::fromStdString(words.word(0))},
      {"mid word", QString::fromStdString(words.word(300))},
      {"two words", QString::fromStdString(words.word(40) + " " + words.word(90))},
      {"2-letter prefix", QStringLiteral("co")},
  };

  auto engine = tovi::app::Engine::open(scratch.string());
  // Video where the visible hits of every case point, with a picture at each hit's time.
  std::map<std::string, std::set<std::int64_t>> wanted;
  std::map<std::string, std::vector<std::pair<fs::path, std::int64_t>>> visible;
  for (const auto& [label, text] : cases) {
    const auto hits = engine->search(text.toStdString(), 60, "UTC");
    for (std::size_t i = 0; i < hits.size() && i < kVisibleCards; ++i) {
      if (hits[i].segmentPath) {
        wanted[*hits[i].segmentPath].insert(hits[i].ptsMs);
        visible[label].emplace_back(scratch / *hits[i].segmentPath, hits[i].ptsMs);
      }
    }
  }
  std::cerr << "writing " << wanted.size() << " segment files" << std::endl;
  for (const auto& [path, pts] : wanted) writeSegment(root, scratch / path, pts);

  Bench b;
  tovi::live::LiveMemoryService::Parts parts;
  parts.frames = tovi::live::videoFrameSource(QString::fromStdString(scratch.string()));
  b.service = std::make_shared<tovi::live::LiveMemoryService>(
      std::make_shared<tovi::live::LiveEngine>(engine), QString::fromStdString(scratch.string()),
      std::move(parts));
  b.model = std::make_unique<SearchModel>(b.service, QString(), b.io.get_executor(),
                                          tovi::runtime::processClock());
  b.model->activate();
  b.reset();

  std::printf("%s: %lld frames\n", ds.spec.name.c_str(), static_cast<long long>(ds.frames));
  std::printf("%-16s %-14s %5s %5s %12s %12s %14s %14s %14s %14s %14s %14s %14s\n", "case", "typed",
              "hits", "files", "cards med", "cards max", "row(3) med", "thumbs(9) med",
              "thumbs(9) min", "thumbs(9) max", "cpu(9) med", "bare(9) med", "bare cpu med");
  for (const auto& [label, text] : cases) {
    std::vector<double> cards, row, thumbs, cpu, bare, bareCpu;
    std::size_t hits = 0;
    for (int r = 0; r < reps; ++r) {
      const Run run = b.type(text);
      hits = run.hits;
      if (run.cards >= 0) cards.push_back(run.cards);
      if (run.firstRow >= 0) row.push_back(run.firstRow);
      if (run.thumbnails >= 0) thumbs.push_back(run.thumbnails);
      if (run.cpu >= 0) cpu.push_back(run.cpu);
      b.reset();
      if (const auto [t, c] = bareDecodeAll(visible[label]); t >= 0) {
        bare.push_back(t);
        bareCpu.push_back(c);
      }
    }
    std::set<fs::path> files;
    for (const auto& picture : visible[label]) files.insert(picture.first);
    std::printf(
        "%-16s %-14s %5zu %5zu %9.1f ms %9.1f ms %11.1f ms %11.1f ms %11.1f ms %11.1f ms "
        "%11.1f ms %11.1f ms %11.1f ms\n",
        label.c_str(), text.toStdString().c_str(), hits, files.size(), percentile(cards, 0.5),
        percentile(cards, 1.0), percentile(row, 0.5), percentile(thumbs, 0.5),
        percentile(thumbs, 0.0), percentile(thumbs, 1.0), percentile(cpu, 0.5),
        percentile(bare, 0.5), percentile(bareCpu, 0.5));
  }
  std::printf(
      "targets: cards within 200 ms of the pause, thumbnails within 500 ms (-1: none); bare:\n"
      "the same nine pictures decoded with plain FFmpeg, one thread each\n");
  b.model.reset();
  b.service.reset();
  engine.reset();
  // The application itself over the same memory: the hot key, a card opened, a second launch.
  if (overlayRuns > 0)
    tovi::bench::overlay::measure(fs::absolute(argv[0]), scratch, cases[1].second.toStdString(),
                                  overlayRuns);
  fs::remove_all(scratch);
  fs::remove_all(root / "writing");
  return 0;
}
