#pragma once
#include "tovi/bench/engine_adapter.h"
#include "tovi/bench/measure.h"

namespace tovi::bench {

// Records through the engine and times every recorded frame.
class TimedSink : public EngineSink {
 public:
  using EngineSink::EngineSink;
  int64_t record_frame(const GenFrame& frame) override {
    Stopwatch w;
    const int64_t id = EngineSink::record_frame(frame);
    samples.add(w.us());
    return id;
  }
  Samples samples;
};

}  // namespace tovi::bench
