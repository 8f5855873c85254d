#include "tovi/recording/span_tracker.h"

#include <exception>
#include <string>

#include "tovi/log/log.h"
#include "tovi/runtime/cpu_meter.h"

namespace tovi::recording {
namespace {

const log::Category spanLog{"SpanTracker"};

std::string describe(const std::exception& e) { return e.what(); }

}  // namespace

void SpanTracker::begin(const context::FocusContext& focus, live::WallTime at) {
  if (openSpanID_) return;
  const runtime::CpuMeter::Measure cpu(runtime::CpuStage::store);
  try {
    openSpanID_ =
        writer_->beginSpan(focus.bundleID, focus.appName, focus.windowTitle, focus.url, at);
  } catch (const std::exception& e) {
    spanLog.error("Starting a span failed: " + describe(e));
  }
}

void SpanTracker::end(live::WallTime at) {
  if (!openSpanID_) return;
  const std::int64_t id = *openSpanID_;
  openSpanID_.reset();
  const runtime::CpuMeter::Measure cpu(runtime::CpuStage::store);
  try {
    writer_->endSpan(id, at);
  } catch (const std::exception& e) {
    spanLog.error("Ending span " + std::to_string(id) + " failed: " + describe(e));
  }
}

}  // namespace tovi::recording
