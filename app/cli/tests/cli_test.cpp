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
  EXPECT_EQ(r.out, "2025-01-15 12:00  Firefox - Invoice 4471  [moment " +
                       std::to_string(m.invoiceId) +
                       "]\n    https://billing.example.com/inv/4471\n    Invoice 4471\n    "
                       "Quarterly invoice 4471\n");

  r = m.run({"--json", "moment", std::to_string(m.invoiceId)});
  ASSERT_EQ(r.status, kOk) << r.err;
  const json moment = json::parse(r.out);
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
  EXPECT_THAT(r.out, HasSubstr("Today: 30 min on screen"));
  EXPECT_THAT(r.out, HasSubstr("  Firefox  30 min\n"));
  EXPECT_THAT(r.out, HasSubstr("  billing.example.com  30 min\n"));
  r = m.run({"--json", "activity", "week"});
  EXPECT_EQ(json::parse(r.out)["totalMs"], 40 * 60'000);

  r = m.run({"stats", "--json"});
  ASSERT_EQ(r.status, kOk) << r.err;
  const json stats = json::parse(r.out);
  EXPECT_EQ(stats["framesKept"], 2);
  EXPECT_EQ(stats["oldestMoment"], "2025-01-12T13:00:00+01:00");
  EXPECT_TRUE(stats["usedBytes"].get<uint64_t>() > 0);
  EXPECT_THAT(m.run({"stats"}).out, HasSubstr("Frames kept    2\n"));
}

// "How far back" holds for every command: nothing older than the cutoff comes out.
TEST(Cli, AgentHistoryLimitsEveryAnswer) {
  const MemoryFixture limited(1);
  EXPECT_THAT(limited.run({"search", "papyrus"}).out, HasSubstr("Nothing found"));
  const auto moment = limited.run({"moment", std::to_string(limited.papyrusId)});
  EXPECT_EQ(moment.status, kFailure);
  EXPECT_EQ(moment.err, "No moment " + std::to_string(limited.papyrusId) + ".\n");
  EXPECT_EQ(json::parse(limited.run({"--json", "stats"}).out)["oldestMoment"],
            "2025-01-15T12:00:00+01:00");
  const json week = json::parse(limited.run({"--json", "activity", "week"}).out);
  EXPECT_EQ(week["totalMs"], 30 * 60'000);
  EXPECT_EQ(week["from"], "2025-01-14T13:00:00+01:00");

  const MemoryFixture unlimited(std::nullopt);
  EXPECT_THAT(unlimited.run({"search", "papyrus"}).out, HasSubstr("ancient papyrus notes"));
  EXPECT_EQ(unlimited.run({"moment", std::to_string(unlimited.papyrusId)}).status, kOk);
}

TEST(Cli, DataDirectoryAndTimeZone) {
  const MemoryFixture m;
  const std::string parent = m.tmp.path().string();
  struct Case {
    std::map<std::string, std::string> vars;
    std::vector<std::string> args;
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
    const auto r = m.runRaw(args, "", c.vars);
    if (c.missing.empty()) {
      EXPECT_EQ(r.status, kOk) << r.err;
    } else {
      EXPECT_EQ(r.status, kFailure);
      EXPECT_EQ(r.err, "No memory at " + c.missing + " yet\n");
      EXPECT_FALSE(std::filesystem::exists(c.missing)) << "nothing created";
    }
  }

  const std::string id = std::to_string(m.invoiceId);
  const auto timeOf = [&](std::map<std::string, std::string> vars, std::string localtime) {
    const auto r = m.runRaw({"--data-dir", m.dir, "--json", "moment", id}, "", std::move(vars),
                            std::move(localtime));
    return json::parse(r.out)["time"].get<std::string>();
  };
  EXPECT_EQ(timeOf({{"TZ", ":Asia/Tokyo"}}, "/nonexistent"), "2025-01-15T20:00:00+09:00");
  std::filesystem::create_symlink("/usr/share/zoneinfo/America/New_York",
                                  m.tmp.path() / "localtime");
  EXPECT_EQ(timeOf({}, (m.tmp.path() / "localtime").string()), "2025-01-15T06:00:00-05:00");
  EXPECT_EQ(timeOf({}, "/nonexistent"), "2025-01-15T11:00:00+00:00");
  const auto bad = m.runRaw({"--data-dir", m.dir, "stats"}, "", {{"TZ", "Mars/Olympus"}});
  EXPECT_EQ(bad.status, kFailure);
  EXPECT_EQ(bad.err, "Unknown time zone Mars/Olympus.\n");
}

TEST(Cli, UsageErrorsExitWithTwo) {
  const MemoryFixture m;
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
    const auto r = m.runRaw(args);
    EXPECT_EQ(r.status, kUsage) << ::testing::PrintToString(args);
    EXPECT_THAT(r.err, HasSubstr("Usage: tovi"));
  }
  const auto help = m.runRaw({"--help"});
  EXPECT_EQ(help.status, kOk);
  EXPECT_THAT(help.out, HasSubstr("search WORDS"));
  // After "--" a word that looks like an option is searched for.
  EXPECT_EQ(m.run({"search", "--", "--json"}).status, kOk);
  EXPECT_EQ(m.run({"moment", "999999"}).status, kFailure);
}

}  // namespace
}  // namespace tovi::cli
