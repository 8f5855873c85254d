// The span tracker keeps at most one span open and never believes a failed one open.
#include "tovi/recording/span_tracker.h"

#include <gtest/gtest.h>

#include "fake_writer.h"
#include "tovi/log/log.h"

namespace tovi::recording::test {
namespace {

context::FocusContext focus(const char* bundle) {
  context::FocusContext f;
  f.bundleID = QString::fromUtf8(bundle);
  f.appName = f.bundleID;
  return f;
}

const live::WallTime t0{std::chrono::seconds(1'700'000'000)};

TEST(SpanTracker, OpensOneSpanAtATimeAndAlternates) {
  FakeWriter w;
  SpanTracker spans(w);
  spans.end(t0);  // nothing open: no call
  spans.begin(focus("a"), t0);
  spans.begin(focus("b"), t0);  // still open: no call
  spans.end(t0);
  spans.begin(focus("b"), t0);
  spans.end(t0);
  spans.begin(focus("a"), t0);
  spans.end(t0);
  EXPECT_EQ(w.calls, (std::vector<std::string>{"beginSpan a", "endSpan 1", "beginSpan b",
                                               "endSpan 2", "beginSpan a", "endSpan 3"}));
  EXPECT_FALSE(spans.openSpanID());
}

TEST(SpanTracker, AFailedCallLeavesNoSpanOpen) {
  FakeWriter w;
  SpanTracker spans(w);
  log::Capture log("SpanTracker");
  w.failBeginSpan = true;
  spans.begin(focus("a"), t0);
  EXPECT_FALSE(spans.openSpanID());
  spans.end(t0);  // no call
  w.failBeginSpan = false;
  spans.begin(focus("a"), t0);
  ASSERT_TRUE(spans.openSpanID());
  const auto id = *spans.openSpanID();
  w.failEndSpan = true;
  spans.end(t0);
  EXPECT_FALSE(spans.openSpanID());
  spans.begin(focus("b"), t0);  // a new span, not a no-op
  EXPECT_EQ(w.calls.back(), "beginSpan b");
  EXPECT_TRUE(log.contains("Starting a span failed: locked"));
  EXPECT_TRUE(log.contains("Ending span " + std::to_string(id) + " failed: gone"));
}

}  // namespace
}  // namespace tovi::recording::test
