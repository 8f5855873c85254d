/*
 * Tests the query parser. tokenize cuts text into words, quoted phrases and key:"value" tokens,
 * and parse applies them to a ParsedQuery. Its words and phrases become a full-text match
 * expression, while app:, since:, until:, today and yesterday become filters. Day words and dates
 * become millisecond bounds of local days through an offset function, so the tests pin the clock
 * with kNow and choose the zone.
 */
#include "tovi/core/query.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "core_test_util.h"
#include "tovi/core/zone.h"

namespace tovi::core::query {
namespace {

using test::fixed_offset;
using test::kHourMs;
using test::utc_ms;
using namespace std::string_literals;

const int64_t kNow = utc_ms(2024, 5, 3, 12);  // a Friday noon, UTC

TEST(Tokenize, CutsWordsPhrasesAndPrefixedValues) {
  struct Case {
    std::string text;
    std::vector<Token> tokens;
  };
  // White space is the Unicode property, so no-break and ideographic spaces split words. A closing
  // quote ends a phrase even with no space after it, while a quote inside a word stays part of the
  // word. A colon directly followed by a quote makes a Prefixed token, with all text before that
  // colon as the key.
  const Case cases[] = {
      {"", {}},
      {" \t\n\u00a0\u3000\u2028", {}},
      {"disk  full", {Word{"disk"}, Word{"full"}}},
      {"a\u00a0b\u3000c\u202fd", {Word{"a"}, Word{"b"}, Word{"c"}, Word{"d"}}},
      {R"("disk full" error)", {Phrase{"disk full"}, Word{"error"}}},
      {R"("phrase"tail)", {Phrase{"phrase"}, Word{"tail"}}},
      {R"(x"y z)", {Word{"x\"y"}, Word{"z"}}},
      {R"(app:"Google Chrome"rest)", {Prefixed{"app", "Google Chrome"}, Word{"rest"}}},
      {R"(a:b:"c")", {Prefixed{"a:b", "c"}}},
      {R"(:"v")", {Prefixed{"", "v"}}},
      {R"(key:"open ended)", {Prefixed{"key", "open ended"}}},
      {R"("" "")", {Phrase{""}, Phrase{""}}},
      {R"("unclosed phrase)", {Phrase{"unclosed phrase"}}},
      {R"("a\"b" c)", {Phrase{"a\"b"}, Word{"c"}}},
      {R"("a\b")", {Phrase{R"(a\b)"}}},
      {R"("a\\"b)", {Phrase{R"(a\"b)"}}},  // the second backslash escapes the quote
      {R"("end\)", {Phrase{R"(end\)"}}},
      // Ill-formed UTF-8 is neither white space nor lost: it becomes U+FFFD.
      {"caf\xC3 x", {Word{"caf\uFFFD"}, Word{"x"}}},
      {"\xE3\x80 a", {Word{"\uFFFD"}, Word{"a"}}},  // a cut-off U+3000 is no separator
      {"\xFF\"x\"", {Word{"\uFFFD\"x\""}}},
      {"\"\xC0\xAF\"", {Phrase{"\uFFFD\uFFFD"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(tokenize(c.text), c.tokens) << c.text;
}

TEST(Tokenize, ReadQuotedReturnsThePositionAfterTheQuote) {
  // read_quoted starts just after an opening quote. Its end is the index after the closing quote,
  // 3 in ab"cd, or the text length when no quote closes it.
  const QuotedRead closed = read_quoted(R"(ab"cd)", 0);
  EXPECT_EQ(closed.content, "ab");
  EXPECT_EQ(closed.end, 3u);
  const QuotedRead open = read_quoted(R"(x\")", 0);
  EXPECT_EQ(open.content, "x\"");
  EXPECT_EQ(open.end, 3u);
  EXPECT_EQ(read_quoted("abc", 3).end, 3u);
  EXPECT_EQ(read_quoted("abc", 7).end, 3u);  // a position past the end reads nothing
}

TEST(Query, MatchExpressions) {
  struct Case {
    std::string text;
    std::optional<std::string> match;
  };
  // Each word is double-quoted with inner quotes doubled, and words come before phrases. Only the
  // last word gets the * that makes it a prefix, and empty phrases are dropped. Operators and
  // column syntax are quoted as text. since: and until: take only a real YYYY-MM-DD date, and keys
  // are case-sensitive; otherwise the token stays a word, rejoined as key:value if quoted. today
  // and yesterday match in any case. Tokens used as filters leave nothing behind, and with nothing
  // left there is no expression.
  const Case cases[] = {
      {"", std::nullopt},
      {"\u3000 \u00a0", std::nullopt},
      {"disk full", R"("disk" "full"*)"},
      {R"("disk full" error app:com.apple.Terminal until:2024-05-03)", R"("error"* "disk full")"},
      {R"("disk full" "at home")", R"("disk full" "at home")"},
      {R"(first "in between" last)", R"("first" "last"* "in between")"},
      {R"("disk full)", R"("disk full")"},
      {R"("" x)", R"("x"*)"},
      {R"("")", std::nullopt},
      {R"(x"y)", R"("x""y"*)"},
      {R"("say \"hi\"")", R"("say ""hi""")"},
      {"error -disk OR NEAR(x) col:y", R"x("error" "-disk" "OR" "NEAR(x)" "col:y"*)x"},
      {"app:", R"("app:"*)"},
      {"app:com.example today", std::nullopt},
      {R"(app:"Google Chrome" today)", std::nullopt},
      {"App:x", R"("App:x"*)"},
      {"since:2024-05-01 report", R"("report"*)"},
      {"since:2024-02-30 report", R"("since:2024-02-30" "report"*)"},
      {"until:2024-5-03", R"("until:2024-5-03"*)"},
      {"since:today", R"("since:today"*)"},
      {"SINCE:2024-05-01 Until:2024-05-02", R"("SINCE:2024-05-01" "Until:2024-05-02"*)"},
      {R"(since:"2024-05-01" x)", R"("x"*)"},
      {R"(since:"May 1" x)", R"("since:May 1" "x"*)"},
      {R"(foo:"bar baz"qux)", R"("foo:bar baz" "qux"*)"},
      {"today yesterday TODAY YesterDay", std::nullopt},
      {"today, todays today:", R"("today," "todays" "today:"*)"},
      {"caf\xC3", "\"caf\uFFFD\"*"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse(c.text, kNow, fixed_offset(0)).fts_match(), c.match) << c.text;
  }
}

TEST(Query, FiltersAndBounds) {
  const time::OffsetFn utc = fixed_offset(0);
  // day(d) is midnight UTC of May d, 2024, so day(0) is April 30 and day(4) the end of May 3.
  const auto day = [](int d) { return utc_ms(2024, 5, 1) + (d - 1) * time::kDayMs; };

  ParsedQuery q = parse(R"("disk full" error app:com.apple.Terminal until:2024-05-03)", kNow, utc);
  EXPECT_EQ(q.words, std::vector<std::string>{"error"});
  EXPECT_EQ(q.phrases, std::vector<std::string>{"disk full"});
  EXPECT_EQ(q.app, "com.apple.Terminal");
  EXPECT_FALSE(q.since);
  // until: names the last day included, so its bound is the following midnight.
  EXPECT_EQ(q.until, day(4));

  struct Case {
    std::string text;
    std::optional<int64_t> since, until;
  };
  // Later tokens overwrite earlier bounds. yesterday sets both bounds, so a since: before it is
  // lost, while a since: after it replaces only the start.
  const Case cases[] = {
      {"today", day(3), day(4)},
      {"ToDaY", day(3), day(4)},
      {"yesterday", day(2), day(3)},
      {"since:2024-05-01", day(1), std::nullopt},
      {"yesterday since:2024-04-30", day(0), day(3)},
      {"since:2024-04-30 yesterday", day(2), day(3)},
      {"until:2024-05-01 since:2024-05-02", day(2), day(2)},  // not corrected
      {"since:2024-05-01 since:2024-05-02", day(2), std::nullopt},
  };
  for (const Case& c : cases) {
    const ParsedQuery p = parse(c.text, kNow, utc);
    EXPECT_EQ(p.since, c.since) << c.text;
    EXPECT_EQ(p.until, c.until) << c.text;
  }

  // The last app: wins. An empty quoted value sets no app and leaves the word app: instead.
  EXPECT_EQ(parse("app:first app:second", kNow, utc).app, "second");
  EXPECT_EQ(parse(R"(app:"Google Chrome")", kNow, utc).app, "Google Chrome");
  EXPECT_FALSE(parse(R"(app:"")", kNow, utc).app);
  EXPECT_EQ(parse(R"(app:"")", kNow, utc).words, std::vector<std::string>{"app:"});
}

TEST(Query, DayWordsFollowTheZone) {
  // 2024-05-03 23:30 UTC is already Saturday in Berlin.
  const time::OffsetFn berlin = *time::zone_offsets("Europe/Berlin");
  const ParsedQuery q = parse("today", utc_ms(2024, 5, 3, 23, 30), berlin);
  // Berlin is at UTC+2 in May, so its local day runs from 22:00 UTC to 22:00 UTC.
  EXPECT_EQ(q.since, utc_ms(2024, 5, 3, 22));
  EXPECT_EQ(q.until, utc_ms(2024, 5, 4, 22));
}

// Today and yesterday span whole local days on the days the clocks change.
TEST(Query, DayWordsOnDaylightSavingDays) {
  for (const test::DstDay& c : test::kDstDays) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.date);
    const time::OffsetFn zone = *time::zone_offsets(c.zone);
    // c.hours is the length of that local day, so day_end is the next local midnight.
    const int64_t day_end = c.start + c.hours * kHourMs;

    const ParsedQuery today = parse("today", c.during, zone);
    EXPECT_EQ(today.since, c.start);
    EXPECT_EQ(today.until, day_end);

    // The next day's "yesterday" is the same day; its own "today" is 24 hours again.
    const int64_t next_noon = day_end + 12 * kHourMs;
    const ParsedQuery yesterday = parse("yesterday", next_noon, zone);
    EXPECT_EQ(yesterday.since, c.start);
    EXPECT_EQ(yesterday.until, day_end);
    const ParsedQuery next = parse("today", next_noon, zone);
    EXPECT_EQ(*next.until - *next.since, 24 * kHourMs);
  }
}

TEST(Query, DayWordsAtTheLimitsOfTime) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  const time::OffsetFn berlin = *time::zone_offsets("Europe/Berlin");
  for (const time::OffsetFn& zone :
       {berlin, fixed_offset(14 * kHourMs), fixed_offset(-12 * kHourMs)}) {
    // Both bounds must exist and stay ordered even where a local midnight would lie outside the
    // int64 range.
    for (int64_t now : {kMin, kMin + 1, kMax - 1, kMax}) {
      for (const char* word : {"today", "yesterday"}) {
        const ParsedQuery q = parse(word, now, zone);
        ASSERT_TRUE(q.since && q.until);
        EXPECT_LE(*q.since, *q.until);
      }
    }
  }
  // At the very start of time there is no day before today's: yesterday is stuck at the limit.
  const ParsedQuery q = parse("yesterday", kMin, fixed_offset(0));
  EXPECT_EQ(q.since, kMin);
}

TEST(Query, QuoteForFts) {
  // The text is wrapped in double quotes with each inner quote doubled, so *, :, ^ and - lose any
  // operator meaning.
  EXPECT_EQ(quote_for_fts(""), R"("")");
  EXPECT_EQ(quote_for_fts(R"(a"b)"), R"("a""b")");
  EXPECT_EQ(quote_for_fts(R"(")"), R"("""")");
  EXPECT_EQ(quote_for_fts("x*:^-"), R"("x*:^-")");
  EXPECT_EQ(quote_for_fts("bad\xFF"), "\"bad\uFFFD\"");
}

TEST(Query, ApplyFunctionsKeepTextValid) {
  // Called directly, without the tokenizer, the apply functions still store valid text only.
  ParsedQuery q;
  apply_word(q, "x\xFF", kNow, fixed_offset(0));
  apply_word(q, "app:\xC3", kNow, fixed_offset(0));
  apply_prefixed(q, "k\xE2", "v", fixed_offset(0));
  apply_since(q, "since", "2024-05-0\xFF", fixed_offset(0));
  // An unknown key with a plain value becomes the word key:value. A since: value that is not a
  // date also stays a word and sets no bound.
  EXPECT_EQ(q.words, (std::vector<std::string>{"x\uFFFD", "k\uFFFD:v", "since:2024-05-0\uFFFD"}));
  EXPECT_EQ(q.app, "\uFFFD");
  EXPECT_FALSE(q.since);
}

}  // namespace
}  // namespace tovi::core::query
