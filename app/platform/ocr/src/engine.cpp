#include "tovi/ocr/engine.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <utility>

extern "C" void omp_set_max_active_levels(int);

namespace tovi::ocr {

namespace {

// Reads run side by side on threads of their own, so each runs on its one thread: Tesseract asks
// for OpenMP teams of a fixed size, which only OMP_THREAD_LIMIT (read once, when the library
// loads) or no active parallel level at all can cut down, and teams spinning on a busy machine
// slow a read many times over. The setting belongs to the calling thread.
void oneThreadPerRead() { omp_set_max_active_levels(0); }

}  // namespace

Models Models::installed() {
  // Beside the running application (Contents/bin/.. /Resources/tessdata), else where this build
  // staged them.
  std::string folder = TOVI_TESSDATA;
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const auto resources = exe.parent_path().parent_path() / "Resources" / "tessdata";
    if (std::filesystem::exists(resources / "eng.traineddata", error)) folder = resources.string();
  }
  // On screen text the small models recall more words than the larger English one, for less
  // work, and reading at twice the size costs half as much again for no more words on the whole
  // (./dev bench --area ocr): both levels read with them, at their own size. The levels stay
  // apart so that a failing read still falls back.
  const ModelSet model{.dataPath = folder, .languages = "eng+spa", .scale = 1};
  return Models{.accurate = model, .fast = model};
}

struct Engine::Impl {
  tesseract::TessBaseAPI api;
};

Engine::Engine(ModelSet model) : model_(std::move(model)), impl_(std::make_unique<Impl>()) {
  oneThreadPerRead();
  if (impl_->api.Init(model_.dataPath.c_str(), model_.languages.c_str(),
                      tesseract::OEM_LSTM_ONLY) != 0) {
    throw OcrError("Cannot load the text recognition model " + model_.languages + " from " +
                   model_.dataPath);
  }
  // Screens hold scattered text (menus, labels, columns): find as much of it as there is.
  impl_->api.SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
  impl_->api.SetVariable("debug_file", "/dev/null");
  // Pictures come with light-on-dark parts already inverted (prepareForReading), so no line is
  // read a second time inverted.
  impl_->api.SetVariable("invert_threshold", "0");
}

Engine::~Engine() { impl_->api.End(); }

namespace {

bool stopRequested(void* data, int /*words*/) {
  const auto* limits = static_cast<const ReadLimits*>(data);
  return limits->stop.stop_requested() || std::chrono::steady_clock::now() > limits->deadline;
}

std::string trimmed(const char* text) {
  std::string s = text ? text : "";
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!s.empty() && blank(static_cast<unsigned char>(s.back()))) s.pop_back();
  std::size_t start = 0;
  while (start < s.size() && blank(static_cast<unsigned char>(s[start]))) ++start;
  return s.substr(start);
}

}  // namespace

std::vector<OcrLine> Engine::read(const GreyPicture& picture, const std::vector<PixelRect>& regions,
                                  int minimumHeight, const ReadLimits& limits) {
  std::vector<OcrLine> lines;
  if (picture.pixels.empty() || picture.width <= 0 || picture.height <= 0) return lines;
  oneThreadPerRead();
  auto& api = impl_->api;
  const int scale = std::max(1, picture.scale);
  api.SetImage(picture.pixels.data(), picture.width, picture.height, 1, picture.width);
  api.SetSourceResolution(96 * scale);

  for (const PixelRect& wanted : regions) {
    const PixelRect region = intersect(wanted, picture.area);
    if (region.empty()) continue;
    api.SetRectangle((region.x - picture.area.x) * scale, (region.y - picture.area.y) * scale,
                     region.width * scale, region.height * scale);

    tesseract::ETEXT_DESC monitor;
    monitor.cancel = &stopRequested;
    monitor.cancel_this = const_cast<ReadLimits*>(&limits);
    if (limits.deadline != std::chrono::steady_clock::time_point::max())
      monitor.end_time = limits.deadline;
    const int status = api.Recognize(&monitor);
    if (limits.stop.stop_requested()) throw OcrError("Text recognition was cancelled");
    if (std::chrono::steady_clock::now() > limits.deadline)
      throw OcrError("Text recognition ran past its deadline");
    if (status != 0) throw OcrError("Text recognition failed on the picture");

    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it) continue;
    do {
      if (it->Empty(tesseract::RIL_TEXTLINE)) continue;
      std::unique_ptr<char[]> raw(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
      OcrLine line;
      line.text = trimmed(raw.get());
      if (line.text.empty()) continue;
      line.confidence = std::clamp(it->Confidence(tesseract::RIL_TEXTLINE) / 100.0f, 0.0f, 1.0f);
      int left = 0, top = 0, right = 0, bottom = 0;
      if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) continue;
      // Back to frame pixels: the box's edges widen to whole frame pixels.
      const int x0 = picture.area.x + left / scale;
      const int y0 = picture.area.y + top / scale;
      const int x1 = picture.area.x + (right + scale - 1) / scale;
      const int y1 = picture.area.y + (bottom + scale - 1) / scale;
      line.box = intersect({x0, y0, x1 - x0, y1 - y0}, region);
      if (line.box.empty() || line.box.height < minimumHeight) continue;
      lines.push_back(std::move(line));
    } while (it->Next(tesseract::RIL_TEXTLINE));
  }
  api.Clear();
  return lines;
}

}  // namespace tovi::ocr
