/*
 * Reads the current frame whole and by a read plan, for comparing results and time. One recognizer
 * reads the previous frame, then the current one whole; tile signatures of both frames give the
 * changed tiles, from which a plan is made with the previous lines, its regions read and merged
 * into the previous lines. With no signature, different frame sizes or a plan that asks for the
 * whole frame, the current frame is read whole once more and regionCount stays empty.
 */
#include "tovi/text/incremental_read_check.h"

#include <chrono>
#include <memory>

#include "tovi/runtime/clock.h"
#include "tovi/text/read_plan.h"
#include "tovi/text/tile_signature.h"

namespace tovi::text {

asio::awaitable<IncrementalReadCheck::Outcome> IncrementalReadCheck::compare(
    TextFrame previous, TextFrame current, TextRecognizer::Options options) {
  using runtime::ContinuousClock;
  // Milliseconds since start on the continuous clock, as a fraction.
  const auto since = [](ContinuousClock::time_point start) {
    return std::chrono::duration<double, std::milli>(ContinuousClock::now() - start).count();
  };
  auto recognizer = std::make_unique<TextRecognizer>(std::move(options));
  Outcome outcome;
  outcome.previous = co_await recognizer->recognizeText(previous);
  auto start = ContinuousClock::now();
  outcome.whole = co_await recognizer->recognizeText(current);
  outcome.wholeMilliseconds = since(start);

  start = ContinuousClock::now();
  std::optional<ReadPlan> plan;
  const auto before = TileSignature::make(previous.pixels);
  const auto after = TileSignature::make(current.pixels);
  if (before && after) {
    if (const auto changed = after->changedTiles(*before))
      plan = ReadPlan::make(*changed, *after, outcome.previous);
  }
  if (plan) {
    std::vector<RecognizedLine> read;
    // An empty plan means nothing changed: no read is made and merge keeps every previous line.
    if (!plan->regions.empty())
      read = co_await recognizer->recognizeText(current, plan->readRects());
    outcome.incremental = plan->merge(outcome.previous, read);
    outcome.regionCount = std::int64_t(plan->regions.size());
  } else {
    // This second whole read is counted in incrementalMilliseconds, together with the signatures.
    outcome.incremental = co_await recognizer->recognizeText(current);
  }
  outcome.incrementalMilliseconds = since(start);
  co_return outcome;
}

}  // namespace tovi::text
