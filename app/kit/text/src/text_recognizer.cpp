/*
 * Runs text recognition on frames with either an accurate or a fast model set. A process-wide
 * SharedLevelPolicy, guarded by a mutex, switches to the fast models for fastWindow after an
 * accurate read fails and back again once an accurate read succeeds. doRecognize consults it,
 * falls back to fast on failure and logs each change. readAt turns fractional regions into pixel
 * rectangles, prepares a grey picture on the caller's side, and hands the read to a worker through
 * a one-shot result. Warm-up runs one read of a drawn picture through a single shared owner, and
 * every caller awaits that one timing.
 */
#include "tovi/text/text_recognizer.h"

#include <QtGui/QFont>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <cmath>
#include <cstdlib>
#include <exception>

#include "tovi/log/log.h"
#include "tovi/runtime/one_shot.h"

namespace tovi::text {

using runtime::Clock;
using Transition = RecognitionLevelPolicy::Transition;

// ---- Level policy ----

Transition RecognitionLevelPolicy::accurateFailed(Clock::time_point now) {
  // fastUntil stays set after its deadline passes, until an accurate read succeeds. A failure
  // after the deadline therefore reports stillFailing and pushes the window out again, instead of
  // reporting fellBack.
  const bool wasOpen = fastUntil.has_value();
  fastUntil = Clock::after(now, fastWindow);
  return wasOpen ? Transition::stillFailing : Transition::fellBack;
}

Transition RecognitionLevelPolicy::accurateSucceeded() {
  // Only the first success after a failure reports worksAgain.
  if (!fastUntil) return Transition::unchanged;
  fastUntil.reset();
  return Transition::worksAgain;
}

bool SharedLevelPolicy::usesFast(Clock::time_point now) const {
  std::lock_guard lock(mutex_);
  // Past the deadline this returns false, so accurate reading is tried again even though fastUntil
  // is still set.
  return policy_.fastUntil && now < *policy_.fastUntil;
}

Transition SharedLevelPolicy::accurateFailed(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  return policy_.accurateFailed(now);
}

Transition SharedLevelPolicy::accurateSucceeded() {
  std::lock_guard lock(mutex_);
  return policy_.accurateSucceeded();
}

const std::shared_ptr<SharedLevelPolicy>& SharedLevelPolicy::process() {
  // A function-local static, so the single policy is built on first use and shared by every
  // caller.
  static const auto policy = std::make_shared<SharedLevelPolicy>();
  return policy;
}

namespace {

const log::Category textRecognizerLog{"TextRecognizer"};

// error only appears in the fellBack message, and unchanged logs nothing.
void logTransition(Transition transition, const QString& error = {}) {
  const auto window = qint64(RecognitionLevelPolicy::fastWindow.count());
  switch (transition) {
    case Transition::fellBack:
      textRecognizerLog.notice(
          QStringLiteral("Accurate text recognition failed (%1); using fast recognition for %2 s")
              .arg(error)
              .arg(window)
              .toStdString());
      break;
    case Transition::stillFailing:
      textRecognizerLog.debug(
          QStringLiteral("Accurate text recognition still fails; trying again in %1 s")
              .arg(window)
              .toStdString());
      break;
    case Transition::worksAgain:
      textRecognizerLog.notice("Accurate text recognition works again");
      break;
    case Transition::unchanged: break;
  }
}

// Reads that never end (the stuck-read test hook) wait on these, which nobody resolves.
void parkForever(std::shared_ptr<runtime::OneShot<int>> never) {
  // The shared pointers are held in a static list for the whole process, so the parked one-shots
  // are never freed and never resolved.
  static std::mutex mutex;
  static std::vector<std::shared_ptr<runtime::OneShot<int>>> parked;
  std::lock_guard lock(mutex);
  parked.push_back(std::move(never));
}

// Carries either the lines or the thrown exception from the worker back to the awaiting coroutine.
struct ReadOutcome {
  std::vector<ocr::OcrLine> lines;
  std::exception_ptr error;
};

// Rethrows to reach what(); exceptions not derived from std::exception get a generic text. Callers
// pass a non-null error.
QString describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown failure");
  }
}

TextRecognizer& warmUpOwner() {
  // Its warmUpOwner flag exempts warm-up from the stuck-read hook, and being a single static
  // object means its loadOnce state is shared by the whole process.
  static TextRecognizer owner([] {
    TextRecognizer::Options options;
    options.warmUpOwner = true;
    return options;
  }());
  return owner;
}

}  // namespace

// ---- Warm-up picture ----

std::optional<QImage> TextWarmUpImage::make() {
  // Without a QGuiApplication no font can be drawn, so there is no picture.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return std::nullopt;
  QImage image(640, 200, QImage::Format_ARGB32);
  if (image.isNull()) return std::nullopt;
  image.fill(Qt::white);
  QPainter painter(&image);
  if (!painter.isActive()) return std::nullopt;
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(24);
  painter.setFont(font);
  painter.setPen(Qt::black);
  // The baseline lies 88 pixels above the bottom edge.
  painter.drawText(QPointF(24, 200 - 88), QStringLiteral("Tovi reads the text on your screen"));
  painter.end();
  return image;
}

// ---- Recognizer ----

struct TextRecognizer::WarmUp {
  // started is set before the load is spawned, so later callers only add a waiter. Once
  // milliseconds is set, callers return at once; waiters are resolved and then cleared.
  bool started = false;
  std::optional<double> milliseconds;
  std::vector<std::shared_ptr<runtime::OneShot<double>>> waiters;
};

TextRecognizer::TextRecognizer() : TextRecognizer(Options{}) {}

TextRecognizer::TextRecognizer(Options options)
    : options_(std::move(options)), warmUp_(std::make_shared<WarmUp>()) {
  // An explicit option wins; otherwise the hook is on when the environment variable is set at all,
  // whatever its value.
  stuck_ = options_.stuckReads.value_or(std::getenv("TOVI_TEST_STUCK_TEXT_RECOGNITION") != nullptr);
}

asio::awaitable<std::vector<RecognizedLine>> TextRecognizer::recognizeText(
    TextFrame frame, std::optional<std::vector<QRectF>> regions) {
  return onStrand(doRecognize(std::move(frame), std::move(regions)));
}

asio::awaitable<std::vector<RecognizedLine>> TextRecognizer::doRecognize(
    TextFrame frame, std::optional<std::vector<QRectF>> regions) {
  // The warm-up owner is exempt so that warm-up still finishes while reads are stuck.
  if (stuck_ && !options_.warmUpOwner) {
    auto never = std::make_shared<runtime::OneShot<int>>();
    parkForever(never);
    co_await runtime::OneShot<int>::wait(std::move(never));
    co_return std::vector<RecognizedLine>{};
  }
  // Inside the fast window the accurate models are skipped, and a fast failure goes straight to
  // the caller.
  if (options_.policy->usesFast(options_.clock->now())) {
    co_return co_await readAt(options_.models.fast, frame.pixels, regions);
  }
  // The error is kept and handled after the catch, because C++ does not allow co_await inside a
  // handler. Only std::exception is caught; anything else propagates.
  std::exception_ptr accurateError;
  try {
    auto lines = co_await readAt(options_.models.accurate, frame.pixels, regions);
    logTransition(options_.policy->accurateSucceeded());
    co_return lines;
  } catch (const std::exception&) {
    accurateError = std::current_exception();
  }
  logTransition(options_.policy->accurateFailed(options_.clock->now()), describe(accurateError));
  // A failure of this fast retry propagates to the caller.
  co_return co_await readAt(options_.models.fast, frame.pixels, regions);
}

asio::awaitable<std::vector<RecognizedLine>> TextRecognizer::readAt(
    const ocr::ModelSet& model, const ocr::BgraView& pixels,
    const std::optional<std::vector<QRectF>>& regions) {
  if (!pixels.valid()) throw ocr::OcrError("The frame to read has no pixels");
  const int width = pixels.width;
  const int height = pixels.height;

  // Regions in frame pixels, each widened to whole pixels; those without area read nothing.
  std::vector<ocr::PixelRect> wanted;
  // No regions means the whole frame. A list that is empty, or whose entries all lack area, reads
  // nothing.
  if (!regions) {
    wanted.push_back({0, 0, width, height});
  } else {
    for (const QRectF& r : *regions) {
      if (!(float(height) * float(r.height()) > 0) || !(r.width() > 0)) continue;
      // Edges are clamped to the frame and rounded outward. On a frame 1920 wide, left 0.1001
      // gives floor(192.19) = 192 and right 0.2 gives 384.
      const int x0 = int(std::floor(std::clamp(r.left(), 0.0, 1.0) * width));
      const int y0 = int(std::floor(std::clamp(r.top(), 0.0, 1.0) * height));
      const int x1 = int(std::ceil(std::clamp(r.right(), 0.0, 1.0) * width));
      const int y1 = int(std::ceil(std::clamp(r.bottom(), 0.0, 1.0) * height));
      if (x1 > x0 && y1 > y0) wanted.push_back({x0, y0, x1 - x0, y1 - y0});
    }
  }
  if (wanted.empty()) co_return std::vector<RecognizedLine>{};

  // The pixels are read here, on the caller's side; the worker only gets the grey copy.
  ocr::PixelRect area;
  // Only the bounding rectangle of the wanted regions is passed to prepareForReading, together
  // with the model's scale.
  for (const auto& r : wanted) area = ocr::unite(area, r);
  auto picture =
      std::make_shared<ocr::GreyPicture>(ocr::prepareForReading(pixels, area, model.scale));

  auto outcome = std::make_shared<runtime::OneShot<ReadOutcome>>();
  // Each read is bounded by readLimit from now and by the pool's stop token.
  const ocr::ReadLimits limits{.deadline = std::chrono::steady_clock::now() + options_.readLimit,
                               .stop = options_.workers->stopToken()};
  // Both callbacks hold shared pointers to the outcome, and the first one also holds the picture,
  // so these outlive this coroutine's frame. A failure reaches the awaiting side either through
  // the rejection callback's OcrError or through the captured exception.
  options_.workers->submit(
      model,
      [outcome, picture, wanted, limits](ocr::Engine& engine) {
        ReadOutcome result;
        try {
          result.lines = engine.read(*picture, wanted, minimumTextHeight, limits);
        } catch (...) {
          result.error = std::current_exception();
        }
        outcome->resolve(std::move(result));
      },
      [outcome](const ocr::OcrError& error) {
        outcome->resolve({{}, std::make_exception_ptr(error)});
      });
  ReadOutcome result = co_await runtime::OneShot<ReadOutcome>::wait(std::move(outcome));
  if (result.error) std::rethrow_exception(result.error);

  std::vector<RecognizedLine> lines;
  lines.reserve(result.lines.size());
  for (const ocr::OcrLine& line : result.lines) {
    // Lines below minimumConfidence are dropped.
    if (line.confidence < minimumConfidence) continue;
    const double x = std::clamp(double(line.box.x) / width, 0.0, 1.0);
    const double y = std::clamp(double(line.box.y) / height, 0.0, 1.0);
    // Pixel boxes become fractions clamped inside the frame. With width 1920, x 1900 and width 40,
    // x = 0.9896 and w = min(0.0208, 1 - 0.9896), which is about 0.0104.
    const double w = std::min(std::max(double(line.box.width) / width, 0.0), 1.0 - x);
    const double h = std::min(std::max(double(line.box.height) / height, 0.0), 1.0 - y);
    lines.push_back({QString::fromUtf8(line.text), QRectF(x, y, w, h), TextSource::ocr, true});
  }
  co_return lines;
}

// ---- Warm-up ----

asio::awaitable<double> TextRecognizer::warmUp() { co_return co_await warmUpOwner().loadOnce(); }

bool TextRecognizer::usesFastFallback() {
  return SharedLevelPolicy::process()->usesFast(runtime::processClock().now());
}

asio::awaitable<double> TextRecognizer::loadOnce() { return onStrand(doLoadOnce()); }

// The first caller spawns the load detached on the strand; all callers, the first included, await
// their own one-shot, which is resolved with the same milliseconds.
asio::awaitable<double> TextRecognizer::doLoadOnce() {
  if (warmUp_->milliseconds) co_return *warmUp_->milliseconds;
  auto waiter = std::make_shared<runtime::OneShot<double>>();
  warmUp_->waiters.push_back(waiter);
  if (!warmUp_->started) {
    warmUp_->started = true;
    asio::co_spawn(
        strand(),
        [this, state = warmUp_]() -> asio::awaitable<void> {
          const double ms = co_await loadModels();
          state->milliseconds = ms;
          for (auto& w : state->waiters) w->resolve(ms);
          state->waiters.clear();
        },
        asio::detached);
  }
  co_return co_await runtime::OneShot<double>::wait(std::move(waiter));
}

// Returns the elapsed milliseconds even when the picture or the read fails; failures are logged
// and not thrown.
asio::awaitable<double> TextRecognizer::loadModels() {
  const auto start = runtime::ContinuousClock::now();
  const auto elapsed = [&] {
    return std::chrono::duration<double, std::milli>(runtime::ContinuousClock::now() - start)
        .count();
  };
  std::optional<QImage> image = TextWarmUpImage::make();
  if (!image) {
    textRecognizerLog.error("Cannot create the OCR warm-up image");
    co_return elapsed();
  }
  auto owner = std::make_shared<const QImage>(std::move(*image));
  // The frame holds the shared image, so its bytes stay alive for as long as the read needs them.
  TextFrame frame{{owner->constBits(), owner->width(), owner->height(), owner->bytesPerLine()},
                  owner};
  std::exception_ptr failure;
  try {
    // Calls doRecognize directly rather than recognizeText, since this coroutine was spawned on
    // strand() already.
    const auto lines = co_await doRecognize(frame, std::nullopt);
    textRecognizerLog.notice("Warm-up request recognized " + std::to_string(lines.size()) +
                             " lines");
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (failure)
    textRecognizerLog.error("Warm-up recognition failed: " + describe(failure).toStdString());
  co_return elapsed();
}

}  // namespace tovi::text
