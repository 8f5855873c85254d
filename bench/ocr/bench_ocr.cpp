// tovi_bench_ocr [--runs N] [--missed]: reads rendered 1080p screens of known text (documents,
// terminals, code, spreadsheets, chat; light and dark) on the calling thread (engine loaded
// beforehand) with each recognition level and each model and scale worth comparing, and prints the
// CPU time of a whole-screen read (the thread's own clock, best of N) and the share of words
// recalled, per kind of screen; then the same for a typical changed region. --missed lists the
// words each read missed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tovi/ocr/engine.h"
#include "tovi/runtime/cpu_meter.h"
#include "tovi/text/testing/pages.h"

using namespace tovi;
using text::testing::ScreenKind;
using text::testing::Theme;

namespace {

struct Result {
  double ms = 0;
  double recall = 0;
};

bool showMissed = false;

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
    const auto start = runtime::threadCpuTime();
    const auto picture = ocr::prepareForReading(frame.pixels, region, engine.model().scale);
    const auto lines = engine.read(picture, {region}, 6);
    const double ms =
        std::chrono::duration<double, std::milli>(runtime::threadCpuTime() - start).count();
    std::vector<QString> read;
    for (const auto& l : lines) {
      if (l.confidence >= 0.3f) read.push_back(QString::fromStdString(l.text));
    }
    best.ms = std::min(best.ms, ms);
    best.recall =
        text::testing::wordRecall(text::testing::words(truth), text::testing::words(read));
    if (showMissed && i == 0) {
      std::map<QString, int> available;
      for (const QString& w : text::testing::words(read)) ++available[w];
      std::string missed;
      for (const QString& w : text::testing::words(truth)) {
        if (available[w]-- <= 0) missed += " " + w.toStdString();
      }
      std::string all;
      for (const QString& t : read) all += " | " + t.toStdString();
      if (!missed.empty()) std::printf("    missed:%s\n    read:%s\n", missed.c_str(), all.c_str());
    }
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 1;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
  }
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--missed") == 0) showMissed = true;
  }
  text::testing::ensureGuiApplication();
  const auto models = ocr::Models::installed();
  struct Candidate {
    std::string name;
    ocr::ModelSet model;
  };
  std::vector<Candidate> candidates;
  const auto add = [&](const std::string& name, ocr::ModelSet model) {
    for (const auto& c : candidates)
      if (c.model == model) return;
    candidates.push_back({name, model});
  };
  if (models.fast == models.accurate) {
    add("both levels", models.fast);
  } else {
    add("fast level", models.fast);
    add("accurate level", models.accurate);
  }
  // The other model and scale of each, so that the levels' choices can be checked.
  const std::string smallModel = std::string(TOVI_TESSDATA_SYSTEM);
  const std::string largeModel = std::string(TOVI_TESSDATA_LARGE);
  for (const auto& [label, path] :
       {std::pair{std::string("Debian's model"), smallModel}, {"larger model", largeModel}}) {
    for (const int scale : {1, 2}) {
      add(label + " at " + std::to_string(scale) + "x",
          ocr::ModelSet{.dataPath = path, .languages = models.fast.languages, .scale = scale});
    }
  }

  std::vector<std::pair<ScreenKind, Theme>> screens;
  for (const ScreenKind kind : text::testing::kScreenKinds)
    for (const Theme theme : {Theme::light, Theme::dark}) screens.emplace_back(kind, theme);
  std::map<std::pair<ScreenKind, Theme>, text::testing::Page> pages;
  for (const auto& s : screens) pages[s] = text::testing::renderScreen(s.first, s.second);

  std::printf("Whole 1920x1080 screens: words recalled, and CPU ms of a read (best of %d)\n\n",
              runs);
  for (const auto& candidate : candidates) {
    std::printf("%s (%s, %s, %dx)\n", candidate.name.c_str(), candidate.model.dataPath.c_str(),
                candidate.model.languages.c_str(), candidate.model.scale);
    std::printf("  %-12s %14s %14s %10s\n", "screen", "recall light", "recall dark", "CPU ms");
    ocr::Engine engine(candidate.model);
    double recallSum = 0, msSum = 0;
    for (const ScreenKind kind : text::testing::kScreenKinds) {
      Result r[2];
      for (int t = 0; t < 2; ++t) {
        const auto& page = pages.at({kind, t == 0 ? Theme::light : Theme::dark});
        r[t] = measure(engine, page, {0, 0, page.image.width(), page.image.height()}, runs);
        recallSum += r[t].recall;
        msSum += r[t].ms;
      }
      std::printf("  %-12s %13.1f%% %13.1f%% %10.0f\n", text::testing::nameOf(kind),
                  100 * r[0].recall, 100 * r[1].recall, (r[0].ms + r[1].ms) / 2);
      std::fflush(stdout);
    }
    const double n = double(screens.size());
    std::printf("  %-12s %29.1f%% %10.0f\n\n", "mean", 100 * recallSum / n, msSum / n);
  }

  // A typical changed region: three lines of the document's main column where a word was typed.
  const ocr::PixelRect region{308, 80, 1300, 90};
  std::printf("A changed region of three lines (%dx%d):\n", region.width, region.height);
  std::printf("  %-28s %-6s %10s %9s\n", "level", "theme", "CPU ms", "recall");
  for (const auto& candidate : candidates) {
    ocr::Engine engine(candidate.model);
    for (const Theme theme : {Theme::light, Theme::dark}) {
      const Result part = measure(engine, pages.at({ScreenKind::document, theme}), region, runs);
      std::printf("  %-28s %-6s %10.1f %8.1f%%\n", candidate.name.c_str(),
                  theme == Theme::light ? "light" : "dark", part.ms, 100 * part.recall);
    }
  }
  return 0;
}
