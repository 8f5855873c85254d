/*
 * End-to-end tests of the `tovi` command line on the fixture memory, comparing exit status, stdout
 * and stderr. They cover each command's text and JSON answers and the agent history cutoff applied
 * to every command. They also cover how the data folder is found, how search arguments become
 * words or phrases, a moment trimmed at the cutoff, time zone resolution, and usage errors. The
 * fixture's TZ of Europe/Paris makes the expected times one hour ahead of UTC.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli_fixture.h"

namespace tovi::cli {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using testing::MemoryFixture;
using ::testing::Not;

TEST(Cli, CommandsAnswerInTextAndJson) {
  const MemoryFixture m;
  auto r = m.run({"search", "invoice"});
  ASSERT_EQ(r.status, kOk) << r.err;
  // The invoice frame is at 11:00 UTC, 12:00 in Paris. Under the header come the address, the
  // title and only the matched line; "Total due" and "Paid" lack the word and are left out.
  EXPECT_EQ(r.out, "2025-01-15 12:00  Firefox - Invoice 4471  [moment " +
                       std::to_string(m.invoiceId) +
                       "]\n    https://billing.example.com/inv/4471\n    Invoice 4471\n    "
                       "Quarterly invoice 4471\n");

  r = m.run({"--json", "moment", std::to_string(m.invoiceId)});
  ASSERT_EQ(r.status, kOk) << r.err;
  const json moment = json::parse(r.out);
  // Recorded as y = 5000, 1000, 1050, the lines come back sorted by height: 1000, 1050, 5000.
  EXPECT_EQ(moment["lines"], json({"Quarterly invoice 4471", "Paid", "Total due 1,250 EUR"}))
      << "reading order";
  EXPECT_EQ(moment["time"], "2025-01-15T12:00:00+01:00");
  EXPECT_EQ(moment["url"], "https://billing.example.com/inv/4471");
  EXPECT_EQ(moment["application"]["name"], "Firefox");

  r = m.run({"moment", std::to_string(m.invoiceId)});
  EXPECT_THAT(r.out,
              ::testing::StartsWith(
                  "Moment " + std::to_string(m.invoiceId) +
                  ", 2025-01-15 12:00\nApplication: Firefox\nTitle: Invoice 4471\n"
                  "Address: https://billing.example.com/inv/4471\n\nQuarterly invoice 4471\n"));

  r = m.run({"activity"});
  ASSERT_EQ(r.status, kOk) << r.err;
  // Only the invoice span falls on the fixture's day; the document span was three days earlier.
  EXPECT_THAT(r.out, HasSubstr("Today: 30 min on screen"));
  EXPECT_THAT(r.out, HasSubstr("  Firefox  30 min\n"));
  EXPECT_THAT(r.out, HasSubstr("  billing.example.com  30 min\n"));
  r = m.run({"--json", "activity", "week"});
  // A week holds both spans: 10 min + 30 min = 40 min, or 2,400,000 ms.
  EXPECT_EQ(json::parse(r.out)["totalMs"], 40 * 60'000);

  r = m.run({"stats", "--json"});
  ASSERT_EQ(r.status, kOk) << r.err;
  const json stats = json::parse(r.out);
  EXPECT_EQ(stats["framesKept"], 2);
  // The document frame at 2025-01-12 12:00 UTC is the oldest one kept under the seven-day default.
  EXPECT_EQ(stats["oldestMoment"], "2025-01-12T13:00:00+01:00");
  EXPECT_TRUE(stats["usedBytes"].get<uint64_t>() > 0);
  // Options are accepted after the command too, as in "stats --json" above.
  EXPECT_THAT(m.run({"stats"}).out, HasSubstr("Frames kept    2\n"));
}

// "How far back" holds for every command: nothing older than the cutoff comes out.
TEST(Cli, AgentHistoryLimitsEveryAnswer) {
  // One day back from 2025-01-15 12:00 UTC puts the cutoff at 2025-01-14 12:00 UTC, so the
  // document frame lies outside it.
  const MemoryFixture limited(1);
  EXPECT_THAT(limited.run({"search", "papyrus"}).out, HasSubstr("Nothing found"));
  const auto moment = limited.run({"moment", std::to_string(limited.papyrusId)});
  EXPECT_EQ(moment.status, kFailure);
  // A moment beyond the cutoff is reported as unknown, exactly as a missing id would be.
  EXPECT_EQ(moment.err, "No moment " + std::to_string(limited.papyrusId) + ".\n");
  EXPECT_EQ(json::parse(limited.run({"--json", "stats"}).out)["oldestMoment"],
            "2025-01-15T12:00:00+01:00");
  const json week = json::parse(limited.run({"--json", "activity", "week"}).out);
  // Only the invoice's 30 min count, and the week's start is moved up to the cutoff, 13:00 Paris
  // time the day before.
  EXPECT_EQ(week["totalMs"], 30 * 60'000);
  EXPECT_EQ(week["from"], "2025-01-14T13:00:00+01:00");

  // With no limit stored, the same document frame is found and shown again.
  const MemoryFixture unlimited(std::nullopt);
  EXPECT_THAT(unlimited.run({"search", "papyrus"}).out, HasSubstr("ancient papyrus notes"));
  EXPECT_EQ(unlimited.run({"moment", std::to_string(unlimited.papyrusId)}).status, kOk);
}

TEST(Cli, DataDirectory) {
  const MemoryFixture m;
  const std::string parent = m.tmp.path().string();
  struct Case {
    std::map<std::string, std::string> vars;
    std::vector<std::string> args;
    // Lookup order shown by the cases: `--data-dir` beats TOVI_DATA_DIR. An empty TOVI_DATA_DIR
    // falls through to XDG_DATA_HOME plus "/Tovi". A relative XDG_DATA_HOME is passed over for
    // HOME plus "/.local/share/Tovi".
    std::string missing;  // the folder named in the error; empty: the memory is found
  };
  const std::vector<Case> cases = {
      {{{"TOVI_DATA_DIR", m.dir}}, {}, ""},
      {{{"TOVI_DATA_DIR", ""}, {"XDG_DATA_HOME", parent + "/xdg"}, {"HOME", parent}},
       {},
       parent + "/xdg/Tovi"},
      {{{"XDG_DATA_HOME", "relative"}, {"HOME", parent}}, {}, parent + "/.local/share/Tovi"},
      {{{"TOVI_DATA_DIR", m.dir}}, {"--data-dir", parent + "/other"}, parent + "/other"},
  };
  for (const auto& c : cases) {
    auto args = c.args;
    args.push_back("stats");
    auto vars = c.vars;
    // Without TZ, the missing localtime file would add a time zone warning to stderr, and the
    // exact stderr comparison below would fail.
    vars["TZ"] = "UTC";
    const auto r = m.runRaw(args, "", vars);
    if (c.missing.empty()) {
      EXPECT_EQ(r.status, kOk) << r.err;
    } else {
      EXPECT_EQ(r.status, kFailure);
      EXPECT_EQ(r.err, "No memory at " + c.missing + " yet\n");
      // Looking for the memory must not make the folder.
      EXPECT_FALSE(std::filesystem::exists(c.missing)) << "nothing created";
    }
  }
}

// A quoted argument is one phrase, as the help says; filters keep their key.
TEST(Cli, AQuotedArgumentIsAPhrase) {
  // No limit, so the three-day-old document can be searched too.
  const MemoryFixture m(std::nullopt);
  struct Case {
    std::vector<std::string> words;
    int64_t found;  // the moment found, 0 for none
    std::string text;
  };
  // One argument with a space is a phrase matched in order, so its reverse finds nothing. Separate
  // arguments match as separate words. An argument wrapped in quote marks is still the reversed
  // phrase. "app:" keeps its value with the space and narrows results to that application. A
  // trailing backslash does not stop the search.
  const std::vector<Case> cases = {
      {{"quarterly invoice"}, m.invoiceId, ""},
      {{"invoice quarterly"}, 0, "Nothing found for \"invoice quarterly\".\n"},
      {{"invoice", "quarterly"}, m.invoiceId, ""},
      {{"\"invoice quarterly\""}, 0, ""},
      {{"app:Document Viewer", "papyrus"}, m.papyrusId, ""},
      {{"app:Document Viewer", "invoice"}, 0, ""},
      {{"papyrus notes\\"}, m.papyrusId, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    std::vector<std::string> args{"--json", "search"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    const auto r = m.run(args);
    ASSERT_EQ(r.status, kOk) << r.err;
    const json results = json::parse(r.out)["results"];
    if (c.found) {
      ASSERT_EQ(results.size(), 1u);
      EXPECT_EQ(results[0]["id"], c.found);
    } else {
      EXPECT_TRUE(results.empty());
    }
    if (!c.text.empty()) {
      // Drops `--json` to check the text answer for the same words.
      args.erase(args.begin());
      EXPECT_EQ(m.run(args).out, c.text);
    }
  }
}

// A moment that began before the history limit and goes on past it is found, trimmed to the
// limit: its time, first sight and matched text all come from inside it.
TEST(Cli, AMomentAcrossTheHistoryLimitIsTrimmedToIt) {
  // One-day limit; the cutoff below equals the one the tool works out from the fixed clock.
  const MemoryFixture m(1);
  const int64_t cutoff = m.now - 86'400'000;
  int64_t before = 0, after = 0;
  {
    auto e = ffi::Engine::open(m.dir);
    const int64_t seg = e->begin_segment("segments/edge.mp4", cutoff - 120'000, 100, 100);
    auto frame = [&](int64_t at, std::vector<ffi::FfiTextLine> lines) {
      // `pts_ms` is the offset from the segment's start, so the first frame is at 0 and the second
      // at 300,000.
      return e->record_frame({.captured_at_ms = at,
                              .segment_id = seg,
                              .pts_ms = at - (cutoff - 120'000),
                              .bundle_id = "org.gnome.TextEditor",
                              .app_name = "Text Editor",
                              .window_title = "birds.txt",
                              .url = std::nullopt,
                              .change_ratio = 1.0f,
                              .lines = std::move(lines)});
    };
    // The earlier frame shows the word twice: it is the moment's picture when all is searched.
    before = frame(cutoff - 120'000, {testing::line("kestrel seen at dawn", 100, 100),
                                      testing::line("kestrel nest", 100, 400)});
    // Three minutes after the cutoff, with the same application and window as the earlier frame,
    // which falls two minutes before it.
    after = frame(cutoff + 180'000, {testing::line("kestrel nest", 100, 400)});
    e->finish_segment(seg, cutoff + 200'000, 1000);
  }
  const auto r = m.run({"--json", "search", "kestrel"});
  ASSERT_EQ(r.status, kOk) << r.err;
  const json results = json::parse(r.out)["results"];
  ASSERT_EQ(results.size(), 1u) << r.out;
  // Only the frame inside the limit can be the picture, so it is also the first sight and gives
  // the only matched line.
  EXPECT_EQ(results[0]["id"], after);
  EXPECT_EQ(results[0]["firstSeen"], results[0]["time"]);
  EXPECT_EQ(results[0]["matchedText"], json({"kestrel nest"}));

  // The limit is lifted through the engine; the tool reads the setting on each answer, so the next
  // run sees no cutoff.
  auto e = ffi::Engine::open(m.dir);
  auto s = e->load_settings();
  s.agent_history_days = std::nullopt;
  e->update_settings(s);
  // With everything searchable, the earlier frame, which shows the word twice, becomes the
  // moment's picture.
  EXPECT_EQ(json::parse(m.run({"--json", "search", "kestrel"}).out)["results"][0]["id"], before);
}

// The tool shows times in the zone the application uses, however the system names it; what it
// cannot read it says, and it answers all the same.
TEST(Cli, TimeZoneOfTheApplication) {
  const MemoryFixture m;
  const std::string id = std::to_string(m.invoiceId);
  const auto linked = m.tmp.path() / "linked";
  // Needs the system zoneinfo files. A symlink to the New York zone and a plain copy of the Paris
  // file stand in for /etc/localtime.
  std::filesystem::create_symlink("/usr/share/zoneinfo/America/New_York", linked);
  const auto copied = m.tmp.path() / "copied";
  std::filesystem::copy_file("/usr/share/zoneinfo/Europe/Paris", copied);
  struct Case {
    std::optional<std::string> tz;
    std::filesystem::path localtime;
    std::string time;
    std::string err;
  };
  const std::string unknown = "tovi: The time zone \"Mars/Olympus\" (TZ) is not one Tovi can read";
  // The invoice is at 11:00 UTC, so Tokyo gives 20:00 and New York 06:00. A leading colon in TZ
  // names a zone or file, and a POSIX rule string is honoured. An unreadable TZ falls back to the
  // system zone, or to UTC when that cannot be read either.
  const std::vector<Case> cases = {
      {":Asia/Tokyo", "/nonexistent", "2025-01-15T20:00:00+09:00", ""},
      {std::nullopt, linked, "2025-01-15T06:00:00-05:00", ""},
      {std::nullopt, copied, "2025-01-15T12:00:00+01:00", ""},
      {":/etc/localtime", copied, "2025-01-15T12:00:00+01:00", ""},
      {"CET-1CEST,M3.5.0,M10.5.0/3", linked, "2025-01-15T12:00:00+01:00", ""},
      {"Mars/Olympus", copied, "2025-01-15T12:00:00+01:00",
       unknown + "; times are shown in Europe/Paris, the system's zone.\n"},
      {"Mars/Olympus", "/nonexistent", "2025-01-15T11:00:00+00:00",
       unknown + "; times are shown in UTC.\n"},
      {std::nullopt, "/nonexistent", "2025-01-15T11:00:00+00:00",
       "tovi: The system's time zone cannot be told from /nonexistent; times are shown in "
       "UTC.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tz.value_or("no TZ") + ", " + c.localtime.string());
    std::map<std::string, std::string> vars;
    if (c.tz) vars["TZ"] = *c.tz;
    // `runRaw` with no TZ in `vars` leaves the variable unset, which the unset-TZ cases need.
    const auto r = m.runRaw({"--data-dir", m.dir, "--json", "moment", id}, "", vars, c.localtime);
    // Zone problems only warn on stderr; the answer and the exit status stay normal.
    EXPECT_EQ(r.status, kOk);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(json::parse(r.out)["time"], c.time);
  }
}

TEST(Cli, UsageErrorsExitWithTwo) {
  const MemoryFixture m;
  // Each list is a usage mistake: no command, a missing or non-numeric id, extra words, an unknown
  // period, command or option, or `--data-dir` with no value.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{},
                                             {"search"},
                                             {"moment"},
                                             {"moment", "12x"},
                                             {"moment", "1", "2"},
                                             {"activity", "year"},
                                             {"stats", "extra"},
                                             {"frobnicate"},
                                             {"--data-dir"},
                                             {"--colour", "stats"}}) {
    // `runRaw` is used so that no `--data-dir` is put in front, which the bare `--data-dir` case
    // relies on.
    const auto r = m.runRaw(args);
    EXPECT_EQ(r.status, kUsage) << ::testing::PrintToString(args);
    EXPECT_THAT(r.err, HasSubstr("Usage: tovi"));
  }
  const auto help = m.runRaw({"--help"});
  // Help goes to stdout and is not an error.
  EXPECT_EQ(help.status, kOk);
  EXPECT_THAT(help.out, HasSubstr("search WORDS"));
  // After "--" a word that looks like an option is searched for.
  EXPECT_EQ(m.run({"search", "--", "--json"}).status, kOk);
  // An unknown id is a failure (status 1), not a usage error.
  EXPECT_EQ(m.run({"moment", "999999"}).status, kFailure);
}

}  // namespace
}  // namespace tovi::cli
