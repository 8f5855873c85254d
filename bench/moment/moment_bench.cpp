// Reading order of a dense frame of 300 recognised lines: a sidebar menu of 40 items, two columns
// of 100 text lines under a heading that spans them (one line recognised as two fragments every
// fourth row), and a form of 29 labels with their values. Target: within 5 ms for the flat order
// and for the blocks.
#include <benchmark/benchmark.h>

#include <vector>

#include "tovi/ui/moment/reading_order.h"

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

}  // namespace

BENCHMARK_MAIN();
