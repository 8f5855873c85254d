// Reading order of a dense frame of 300 recognised lines: a sidebar menu of 40 items, two columns
// of 100 text lines under a heading that spans them (one line recognised as two fragments every
// fourth row), and a form of 29 labels with their values. Target: within 5 ms for the flat order
// and for the blocks.
//
// Opening a moment up to its picture on screen: the screen and its QML are built, the detail of
// the dense frame and a 1800-pixel picture are answered at once by an in-memory service, and the
// first frame with the picture is rendered (offscreen, software scene graph). The memory's own
// part, reading the moment and decoding the picture from its segment, is measured by the engine
// benchmark ("moment") and the video benchmark (reading a picture back). Target, all together:
// within 150 ms.
#include <benchmark/benchmark.h>

#include <QtCore/QElapsedTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>

#include <asio/io_context.hpp>

#include <memory>
#include <vector>

#include "tovi/model/testing/fake_memory_service.h"
#include "tovi/ui/look/typography.h"
#include "tovi/ui/moment/reading_order.h"
#include "tovi/ui/moment_view/moment_screen.h"

namespace {

using tovi::model::TextLine;
using tovi::ui::TextReadingOrder;

TextLine line(const QString& text, double x, double y, double w, double h) {
  return TextLine{text, QRectF(x / 1920.0, y / 1080.0, w / 1920.0, h / 1080.0)};
}

std::vector<TextLine> denseFrame() {
  std::vector<TextLine> lines;
  for (int i = 0; i < 40; ++i)
    lines.push_back(line(QStringLiteral("Item %1").arg(i + 1), 10, 40 + 25 * i, 70, 12));
  lines.push_back(
      line(QStringLiteral("A heading over both columns of the page"), 200, 20, 1300, 14));
  for (int column = 0; column < 2; ++column) {
    const double x = 200 + 660 * column;
    for (int row = 0; row < 100; ++row) {
      const double y = 45 + 10 * row;
      const QString text =
          QStringLiteral("Column %1 line %2 of running text that wraps").arg(column).arg(row);
      if (row % 4 == 0) {
        lines.push_back(line(text.left(12), x, y, 150, 8));
        lines.push_back(line(text.mid(13), x + 153, y, 440, 8));
      } else {
        lines.push_back(line(text, x, y, 600 - (row % 3) * 60, 8));
      }
    }
  }
  while (lines.size() < 300) {
    const int i = static_cast<int>(lines.size());
    lines.push_back(line(QStringLiteral("Label %1").arg(i), 1560, 40 + 35 * (i % 29), 90, 12));
    lines.push_back(line(QStringLiteral("%1.50").arg(i), 1700, 40 + 35 * (i % 29), 60, 12));
  }
  lines.resize(300);
  return lines;
}

void BM_ReadingOrder(benchmark::State& state) {
  const std::vector<TextLine> lines = denseFrame();
  for (auto _ : state) benchmark::DoNotOptimize(TextReadingOrder::order(lines));
  state.counters["lines"] = static_cast<double>(lines.size());
}
BENCHMARK(BM_ReadingOrder)->Unit(benchmark::kMillisecond);

void BM_ReadingBlocks(benchmark::State& state) {
  const std::vector<TextLine> lines = denseFrame();
  for (auto _ : state) benchmark::DoNotOptimize(TextReadingOrder::blocks(lines));
  state.counters["lines"] = static_cast<double>(lines.size());
}
BENCHMARK(BM_ReadingBlocks)->Unit(benchmark::kMillisecond);

class NoDesktop final : public tovi::ui::DesktopActions {
 public:
  void copyText(const QString&) override {}
  void copyImage(const tovi::model::MemoryImage&) override {}
  void openUrl(const QUrl&) override {}
  void launchApplication(const QString&) override {}
};

tovi::model::MemoryImage picture1800() {
  QImage image(1800, 1013, QImage::Format_RGB32);
  image.fill(qRgb(246, 244, 238));
  QPainter p(&image);
  for (int y = 0; y < image.height(); y += 24) p.fillRect(40, y, 900 + (y % 300), 10, Qt::black);
  p.end();
  tovi::model::MemoryImage out;
  out.width = image.width();
  out.height = image.height();
  out.bytesPerLine = static_cast<int>(image.bytesPerLine());
  out.pixels = QByteArray(reinterpret_cast<const char*>(image.constBits()),
                          static_cast<int>(image.sizeInBytes()));
  return out;
}

void BM_MomentOpenToPicture(benchmark::State& state) {
  const auto picture = picture1800();
  tovi::model::MomentDetail detail;
  detail.moment = tovi::model::Moment{7, QDateTime::currentDateTime(),
                                      tovi::model::AppRef("firefox-esr", "Firefox ESR"),
                                      QStringLiteral("A dense page"), std::nullopt};
  if (state.range(0) != 0) detail.lines = denseFrame();
  for (int i = 1; i <= 6; ++i) {
    tovi::model::Moment n = detail.moment;
    n.id = 7 + i;
    n.capturedAt = detail.moment.capturedAt.addSecs(2 * i - 7);
    detail.neighbors.push_back(n);
  }
  QQuickView view;
  view.resize(1440, 900);
  auto* host = new QQuickItem();
  view.setContent(QUrl(), nullptr, host);
  host->setSize(QSizeF(1440, 900));
  view.show();
  asio::io_context io;
  auto poll = [&io] {
    io.restart();
    io.poll();
    QCoreApplication::processEvents();
  };
  // One open: build the screen, answer the detail and the picture, render the first frame.
  auto openOnce = [&](benchmark::State* timed) {
    auto memory = std::make_shared<tovi::model::testing::FakeMemoryService>();
    auto* screen = new tovi::ui::MomentScreen(memory, detail.moment, {}, io.get_executor(),
                                              std::make_shared<NoDesktop>(),
                                              [] { return QDateTime::currentDateTime(); }, {});
    QQuickItem* item = screen->createItem(view.engine(), host);
    item->setParentItem(host);
    item->setSize(host->size());
    poll();
    memory->momentCalls.resolve(0, detail);
    poll();
    memory->imageCalls.resolve(0, picture);
    poll();
    if (!screen->hasPicture() && timed) timed->SkipWithError("no picture");
    benchmark::DoNotOptimize(view.grabWindow());
    if (timed) timed->PauseTiming();
    for (std::size_t i = 0; i < memory->imageCalls.count(); ++i)
      if (memory->imageCalls.isPending(i)) memory->imageCalls.fail(i, std::runtime_error("done"));
    poll();
    delete item;
    poll();
    if (timed) timed->ResumeTiming();
  };
  // The first open of the process also compiles the screen's QML and loads its fonts: reported
  // apart, as "first_ms"; the timed opens are those of a running application.
  QElapsedTimer first;
  first.start();
  openOnce(nullptr);
  state.counters["first_ms"] = static_cast<double>(first.nsecsElapsed()) / 1e6;
  for (auto _ : state) openOnce(&state);
}
BENCHMARK(BM_MomentOpenToPicture)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_QUICK_BACKEND", "software");
  QGuiApplication app(argc, argv);
  tovi::ui::look::Typography::registerFonts(QStringLiteral(TOVI_STAGED_FONTS));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
