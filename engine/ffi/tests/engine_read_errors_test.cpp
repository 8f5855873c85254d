// Every bound and argument error of the read operations.
#include <gtest/gtest.h>

#include <functional>

#include "day_fixture.h"
#include "engine_test_util.h"
#include "tovi/ffi/engine.h"
#include "tovi_test_util.h"

namespace tovi::ffi::test {
namespace {

using Kind = ToviError::Kind;

// A table of cases, one for each read call, gives for each the expected error kind and exact
// message. The largest accepted requests at the end bracket those limits from the other side.
TEST(EngineReadErrors, BoundsAndArguments) {
  tovi::test::TempDir tmp;
  auto engine = Engine::open(tmp.path().string());
  const int64_t seg = engine->begin_segment("segments/a.mp4", 0, 100, 100);
  engine->record_frame(bare_frame(seg, 1000));
  // Milliseconds in one UTC day, 24 × 3,600,000.
  const int64_t day = 86'400'000;
  const std::string zone = "America/New_York";
  const std::string precedes = "range end precedes its start";
  const std::string unknown = "unknown time zone \"Mars/Olympus\"";

  struct Case {
    const char* what;
    std::function<void()> call;
    Kind kind;
    std::string message;
  };
  // An empty range still fails the 4097-bucket check, and an unknown zone is reported before an
  // inverted range. hourly_heat counts 24 buckets per day touched: noon of day 0 up to 1 ms into
  // day 170 touches 171 days, so it needs 171 × 24 = 4104 buckets. Zone names are matched
  // case-sensitively, "localtime" is not accepted, and the name is quoted with quote, backslash
  // and newline escaped.
  const Case cases[] = {
      {"timeline inverted", [&] { engine->timeline(10, 9, 1); }, Kind::InvalidInput, precedes},
      {"track inverted", [&] { engine->timeline_track(10, 9); }, Kind::InvalidInput, precedes},
      {"hourly heat inverted", [&] { engine->hourly_heat(10, 9, zone); }, Kind::InvalidInput,
       precedes},
      {"activity inverted", [&] { engine->activity(10, 9, zone); }, Kind::InvalidInput, precedes},
      {"timeline buckets", [&] { engine->timeline(0, day, 4097); }, Kind::InvalidInput,
       "the range needs 4097 buckets, more than the limit of 4096"},
      {"timeline buckets, empty range", [&] { engine->timeline(5, 5, 4097); }, Kind::InvalidInput,
       "the range needs 4097 buckets, more than the limit of 4096"},
      {"day summary buckets", [&] { engine->today_summary(day, zone, 4097); }, Kind::InvalidInput,
       "the range needs 4097 buckets, more than the limit of 4096"},
      // 171 UTC days from midnight to midnight.
      {"hourly heat days", [&] { engine->hourly_heat(0, 171 * day, "UTC"); }, Kind::InvalidInput,
       "the range needs 4104 buckets, more than the limit of 4096"},
      {"hourly heat, 171 days from noon",
       [&] { engine->hourly_heat(day / 2, 170 * day + 1, "UTC"); }, Kind::InvalidInput,
       "the range needs 4104 buckets, more than the limit of 4096"},
      {"activity buckets", [&] { engine->activity(0, 4097 * day, "UTC"); }, Kind::InvalidInput,
       "the range needs 4097 buckets, more than the limit of 4096"},
      {"zone: hourly heat", [&] { engine->hourly_heat(0, 1, "Mars/Olympus"); }, Kind::InvalidInput,
       unknown},
      {"zone: moment", [&] { engine->moment(1, "Mars/Olympus"); }, Kind::InvalidInput, unknown},
      {"zone: search, empty query", [&] { engine->search("", 10, "Mars/Olympus"); },
       Kind::InvalidInput, unknown},
      {"zone: activity", [&] { engine->activity(0, 1, "Mars/Olympus"); }, Kind::InvalidInput,
       unknown},
      {"zone: day summary", [&] { engine->today_summary(0, "Mars/Olympus", 1); },
       Kind::InvalidInput, unknown},
      {"zone: before the range check", [&] { engine->activity(10, 9, "Mars/Olympus"); },
       Kind::InvalidInput, unknown},
      {"zone: quoted and escaped", [&] { engine->search("x", 1, "a\"b\\c\n"); }, Kind::InvalidInput,
       "unknown time zone \"a\\\"b\\\\c\\n\""},
      {"zone: case matters", [&] { engine->search("x", 1, "america/new_york"); },
       Kind::InvalidInput, "unknown time zone \"america/new_york\""},
      {"zone: not a name", [&] { engine->moment(1, "localtime"); }, Kind::InvalidInput,
       "unknown time zone \"localtime\""},
      {"moment of no frame", [&] { engine->moment(999, zone); }, Kind::NotFound,
       "no frame with id 999"},
  };
  // SCOPED_TRACE tags any failure with the case's label.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_error(c.call, c.kind, c.message);
  }

  // The largest accepted requests.
  EXPECT_EQ(engine->timeline(0, day, 4096).heat.size(), 4096u);
  // 170 days need 170 × 24 = 4080 buckets, within the limit, and come back as one entry per day.
  EXPECT_EQ(engine->hourly_heat(0, 170 * day, "UTC").size(), 170u);
  // A noon start still touches only days 0 to 169, so the result has the same 170 entries.
  EXPECT_EQ(engine->hourly_heat(day / 2, 170 * day, "UTC").size(), 170u);
  EXPECT_EQ(engine->activity(0, 4096 * day, "UTC").buckets.size(), 4096u);
}

}  // namespace
}  // namespace tovi::ffi::test
