// tovi_bench_ocr [--runs N]: reads rendered desktop frames with each recognition level on the
// calling thread (normal priority, engine loaded beforehand) and prints a table.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tovi/ocr/engine.h"
#include "tovi/text/testing/pages.h"

using namespace tovi;
using text::testing::Theme;

namespace {

struct Result {
  double ms = 0;
  double recall = 0;
};

Result measure(ocr::Engine& engine, const text::testing::Page& page, ocr::PixelRect region,
               int runs) {
  const auto frame = page.frame();
  std::vector<QString> truth;
  for (const auto& line : page.lines) {
    const QRect r(region.x, region.y, region.width, region.height);
    if (r.contains(line.ink)) truth.push_back(line.text);
  }
  Result best{1e18, 0};
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const auto picture = ocr::prepareForReading(frame.pixels, region, engine.model().scale);
    const auto lines = engine.read(picture, {region}, 6);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::vector<QString> read;
    for (const auto& l : lines) {
      if (l.confidence >= 0.3f) read.push_back(QString::fromStdString(l.text));
    }
    best.ms = std::min(best.ms, ms);
    best.recall =
        text::testing::wordRecall(text::testing::words(truth), text::testing::words(read));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
  }
  text::testing::ensureGuiApplication();
  const auto models = ocr::Models::installed();
  struct Level {
    const char* name;
    ocr::ModelSet model;
  };
  std::vector<Level> levels = {{"fast", models.fast}, {"accurate", models.accurate}};
  // A typical changed region: three lines of the main column where a word was typed.
  const ocr::PixelRect region{308, 80, 1300, 90};
  std::printf("%-12s %-6s %-12s %10s %9s\n", "level", "theme", "read", "ms (best)", "recall");
  for (auto& level : levels) {
    ocr::Engine engine(level.model);
    for (Theme theme : {Theme::light, Theme::dark}) {
      const auto page = text::testing::renderDesktop(theme);
      const char* themeName = theme == Theme::light ? "light" : "dark";
      const Result whole =
          measure(engine, page, {0, 0, page.image.width(), page.image.height()}, runs);
      std::printf("%-12s %-6s %-12s %10.1f %8.1f%%\n", level.name, themeName, "whole frame",
                  whole.ms, 100 * whole.recall);
      const Result part = measure(engine, page, region, runs);
      std::printf("%-12s %-6s %-12s %10.1f %8.1f%%\n", level.name, themeName, "region", part.ms,
                  100 * part.recall);
      std::fflush(stdout);
    }
  }
  return 0;
}
