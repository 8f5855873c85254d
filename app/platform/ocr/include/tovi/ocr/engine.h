#pragma once
// One Tesseract engine (LSTM only) and what it reads.
#include <chrono>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "tovi/ocr/picture.h"

namespace tovi::ocr {

// A recognition model: the folder of its .traineddata files, the languages ("eng+spa") and the
// enlargement the pictures get before reading.
struct ModelSet {
  std::string dataPath;
  std::string languages;
  int scale = 1;

  friend bool operator==(const ModelSet&, const ModelSet&) = default;
};

// The two levels of recognition this build ships, and what each reads with: Debian's English and
// Spanish models for both.
struct Models {
  ModelSet accurate;
  ModelSet fast;

  static Models installed();
};

// One line of text found, in frame pixels.
struct OcrLine {
  std::string text;      // UTF-8, blanks trimmed at both ends
  float confidence = 0;  // 0 to 1
  PixelRect box;
};

// A failed read: the model could not load, the picture was refused, or the read was stopped
// (cancelled or past its deadline).
class OcrError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Limits of one read. A read past its deadline, or whose stop is requested, ends with an OcrError.
struct ReadLimits {
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  std::stop_token stop;
};

// One Tesseract engine with its model loaded. Not thread-safe: one engine per thread.
class Engine {
 public:
  // Loads the model; throws OcrError when it cannot.
  explicit Engine(ModelSet model);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  const ModelSet& model() const noexcept { return model_; }

  // Reads the text lines of each region (frame pixels, clipped to the picture's area) of a
  // prepared picture, region by region, lines in the order the engine finds them. Lines lower
  // than `minimumHeight` frame pixels are left out. Throws OcrError.
  std::vector<OcrLine> read(const GreyPicture& picture, const std::vector<PixelRect>& regions,
                            int minimumHeight, const ReadLimits& limits = {});

 private:
  struct Impl;
  ModelSet model_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tovi::ocr
