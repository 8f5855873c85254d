/*
 * A small two-frame memory is recorded through the engine, and the tool is then run in-process
 * against it with a fixed clock and fixed zone files. The constructor opens the engine on `dir`
 * and records an older document frame and a recent invoice frame, each inside an app span. It then
 * stores the agent history limit, so each test picks how far back answers may reach. `run` puts
 * `--data-dir` in front and calls `runRaw`. `runRaw` feeds stdin, captures stdout and stderr, and
 * returns them with the exit status.
 */
#pragma once
// A small memory recorded through the engine for the tool's tests: an invoice read an hour ago
// and a document read three days ago, and a way to run the tool on it.
#include <gtest/gtest.h>

#include <date/date.h>
#include <sstream>

#include "tovi/cli/cli.h"
#include "tovi/ffi/engine.h"
#include "tovi_test_util.h"

namespace tovi::cli::testing {

// Converts a UTC civil date and time to milliseconds since the epoch: the whole days up to
// midnight, plus (h*60 + min) minutes at 60,000 ms each. For example, 12:00 adds 720 * 60,000 =
// 43,200,000.
inline int64_t utcMs(int y, unsigned m, unsigned d, int h, int min = 0) {
  const auto day = date::sys_days{date::year{y} / date::month{m} / date::day{d}};
  return (std::chrono::duration_cast<std::chrono::milliseconds>(day.time_since_epoch()).count()) +
         (int64_t{h} * 60 + min) * 60'000;
}

// Only the position varies between lines; the invoice test shows lines coming back top to bottom
// by `y`, not in recorded order.
inline ffi::FfiTextLine line(std::string text, uint16_t x, uint16_t y) {
  return {.text = std::move(text),
          .x = x,
          .y = y,
          .w = 2000,
          .h = 200,
          .source = ffi::FfiLineSource::Ocr};
}

struct Outcome {
  int status = 0;
  std::string out;
  std::string err;
};

struct MemoryFixture {
  tovi::test::TempDir tmp;
  std::string dir = (tmp.path() / "data").string();
  int64_t now = utcMs(2025, 1, 15, 12);  // 13:00 in Paris
  // One hour earlier, 11:00 UTC, which the Paris-zone tests show as 12:00.
  int64_t invoiceAt = now - 3'600'000;
  // Three days earlier, 2025-01-12 12:00 UTC, shown as 13:00 +01:00. It is the oldest frame, so a
  // one-day limit hides it and the default seven days keeps it.
  int64_t papyrusAt = now - 3 * 86'400'000LL;
  int64_t invoiceId = 0;
  int64_t papyrusId = 0;

  // 7 days keeps both frames, 1 day keeps only the invoice, and `std::nullopt` stores no limit.
  explicit MemoryFixture(std::optional<uint32_t> historyDays = 7) {
    auto e = ffi::Engine::open(dir);
    const int64_t old = e->begin_segment("segments/old.mp4", papyrusAt, 100, 100);
    const int64_t span1 = e->begin_span("org.gnome.Evince", "Document Viewer", "papyrus.pdf",
                                        std::nullopt, papyrusAt);
    papyrusId = e->record_frame({.captured_at_ms = papyrusAt,
                                 .segment_id = old,
                                 .pts_ms = 0,
                                 .bundle_id = "org.gnome.Evince",
                                 .app_name = "Document Viewer",
                                 .window_title = "papyrus.pdf",
                                 .url = std::nullopt,
                                 .change_ratio = 1.0f,
                                 .lines = {line("ancient papyrus notes", 100, 100)}});
    // Closes the document span 600,000 ms (10 min) after it opened; together with the invoice span
    // this makes 40 min for the week.
    e->end_span(span1, papyrusAt + 600'000);
    e->finish_segment(old, papyrusAt + 600'000, 1000);
    const int64_t seg = e->begin_segment("segments/new.mp4", invoiceAt, 100, 100);
    const int64_t span2 = e->begin_span("firefox-esr", "Firefox", "Invoice 4471",
                                        "https://billing.example.com/inv/4471", invoiceAt);
    invoiceId = e->record_frame(
        {.captured_at_ms = invoiceAt,
         .segment_id = seg,
         .pts_ms = 0,
         .bundle_id = "firefox-esr",
         .app_name = "Firefox",
         .window_title = "Invoice 4471",
         .url = "https://billing.example.com/inv/4471",
         .change_ratio = 1.0f,
         .lines = {line("Total due 1,250 EUR", 100, 5000),
                   line("Quarterly invoice 4471", 100, 1000), line("Paid", 6000, 1050)}});
    // A 30-minute span (1,800,000 ms), the "Today: 30 min on screen" the tests expect.
    e->end_span(span2, invoiceAt + 1'800'000);
    // The limit is written after recording, so both frames exist and only what the tool may show
    // changes.
    auto s = e->load_settings();
    s.agent_history_days = historyDays;
    e->update_settings(s);
  }

  Outcome run(std::vector<std::string> args, const std::string& input = "",
              std::map<std::string, std::string> vars = {{"TZ", "Europe/Paris"}}) const {
    std::vector<std::string> full{"--data-dir", dir};
    full.insert(full.end(), args.begin(), args.end());
    return runRaw(full, input, std::move(vars));
  }
  Outcome runRaw(const std::vector<std::string>& args, const std::string& input = "",
                 std::map<std::string, std::string> vars = {{"TZ", "Europe/Paris"}},
                 std::string localtime = "/nonexistent") const {
    std::istringstream in(input);
    std::ostringstream out, err;
    // The tool's clock always returns `now`. `localtime` defaults to a missing file, so without TZ
    // the system zone cannot be read and times fall back to UTC with a warning on stderr.
    Environment env{std::move(vars), [n = now] { return n; },
                    timezone::ZoneFiles{.localtime = std::move(localtime),
                                        .timezone = "/nonexistent",
                                        .zoneinfo = "/usr/share/zoneinfo"}};
    const int status = cli::run(args, in, out, err, env);
    return {status, out.str(), err.str()};
  }
};

}  // namespace tovi::cli::testing
