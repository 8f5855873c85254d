#pragma once
// Reading the text lines of a screen frame, with an accurate-to-fast fallback shared by the
// process.
#include <QtCore/QDateTime>
#include <QtCore/QRectF>
#include <QtGui/QImage>
#include <asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "tovi/ocr/engine.h"
#include "tovi/ocr/picture.h"
#include "tovi/ocr/workers.h"
#include "tovi/runtime/actor.h"
#include "tovi/runtime/clock.h"
#include "tovi/text/recognized_line.h"

namespace tovi::text {

// A frame to read: its pixels and, optionally, whatever keeps them alive. The recognizer holds
// `keepAlive` until it no longer reads the pixels, so a caller that stops waiting (a deadline)
// may let go of the frame safely when it hands its owner over here.
struct TextFrame {
  ocr::BgraView pixels;
  std::shared_ptr<const void> keepAlive;
};

// While `fastUntil` is set and in the future, reads use the fast level only.
struct RecognitionLevelPolicy {
  enum class Transition { unchanged, fellBack, stillFailing, worksAgain };

  static constexpr std::chrono::seconds fastWindow{1800};

  std::optional<runtime::Clock::time_point> fastUntil;

  Transition accurateFailed(runtime::Clock::time_point now);
  Transition accurateSucceeded();
};

// The policy every recognizer of a process shares, under its lock.
class SharedLevelPolicy {
 public:
  // True when the fast level is to be used at `now`.
  bool usesFast(runtime::Clock::time_point now) const;
  RecognitionLevelPolicy::Transition accurateFailed(runtime::Clock::time_point now);
  RecognitionLevelPolicy::Transition accurateSucceeded();

  static const std::shared_ptr<SharedLevelPolicy>& process();

 private:
  mutable std::mutex mutex_;
  RecognitionLevelPolicy policy_;
};

// The picture of the launch warm-up read: one line of black text on white, 640 x 200. Needs a
// QGuiApplication for its font; nothing without one.
struct TextWarmUpImage {
  static std::optional<QImage> make();
};

// One finished read of a recorded frame, for an observer the recording pipeline may be given.
struct OCRMeasurement {
  QDateTime capturedAt;
  std::int64_t lineCount = 0;
  double milliseconds = 0;
};
using OCRMeasurementObserver = std::function<void(const OCRMeasurement&)>;

class TextRecognizer : public runtime::Actor {
 public:
  struct Options {
    ocr::Models models = ocr::Models::installed();
    std::shared_ptr<SharedLevelPolicy> policy = SharedLevelPolicy::process();
    runtime::Clock* clock = &runtime::processClock();
    ocr::Workers* workers = &ocr::Workers::process();
    // Each read level stops after this long and counts as failed.
    std::chrono::milliseconds readLimit{std::chrono::seconds(60)};
    // Reads never end (a test hook): taken from TOVI_TEST_STUCK_TEXT_RECOGNITION when absent.
    std::optional<bool> stuckReads;
    // Exempts this recognizer from stuck reads (the warm-up's own).
    bool warmUpOwner = false;
  };

  static constexpr float minimumConfidence = 0.3f;
  static constexpr int minimumTextHeight = 6;  // frame pixels

  TextRecognizer();
  explicit TextRecognizer(Options options);

  // The text lines of the whole frame (regions absent) or of each region (normalised to the frame,
  // origin top left) in order; boxes normalised to the whole frame, source ocr, exact boxes.
  // An empty region list reads nothing. Tries the accurate level unless the fast window is open;
  // when the accurate read fails it opens the window and reads again at the fast level, whose
  // failure (ocr::OcrError) is passed on.
  asio::awaitable<std::vector<RecognizedLine>> recognizeText(
      TextFrame frame, std::optional<std::vector<QRectF>> regions = std::nullopt);

  // The one warm-up read of the process (on a recognizer of its own); every call awaits the same
  // read and yields its duration in milliseconds. Never fails.
  static asio::awaitable<double> warmUp();
  // True while the process's reads use the fast level.
  static bool usesFastFallback();

  // The warm-up of this recognizer: the first call reads the warm-up picture, concurrent and later
  // calls share that read and its duration.
  asio::awaitable<double> loadOnce();

 private:
  asio::awaitable<std::vector<RecognizedLine>> doRecognize(
      TextFrame frame, std::optional<std::vector<QRectF>> regions);
  asio::awaitable<std::vector<RecognizedLine>> readAt(
      const ocr::ModelSet& model, const ocr::BgraView& pixels,
      const std::optional<std::vector<QRectF>>& regions);
  asio::awaitable<double> doLoadOnce();
  asio::awaitable<double> loadModels();

  Options options_;
  bool stuck_ = false;
  // The warm-up: its duration once done, and the callers waiting for it meanwhile.
  struct WarmUp;
  std::shared_ptr<WarmUp> warmUp_;
};

}  // namespace tovi::text
