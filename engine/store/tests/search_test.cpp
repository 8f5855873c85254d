/*
 * Tests the store's text search at two levels: the grouping of candidate frames into moments, and
 * whole searches over frames written through the reads fixture. The Search fixture's both() runs
 * each query under the FramesFirst, LineRuns and NewestFirst plans and through the default search,
 * and expects identical hits, so every whole-search test also checks that the plans agree.
 * Grouping tests feed hand-built candidates, newest first, to group_into_moments, which appends to
 * a moments vector that persists across calls. model_hits restates filtering, line matching,
 * ordering and grouping directly, and the randomized test compares it with the store on 24 seeded
 * databases.
 */
#include "tovi/store/search.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "reads_fixture.h"
#include "tovi/core/invariant.h"

namespace tovi::store {
namespace {

using search::Candidate;
using search::Moment;
using storetest::line;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Capture times here are milliseconds, so ten minutes is 600'000, the grouping gap the tests below
// probe at its edge.
constexpr int64_t kMinute = 60'000;

// (frame_id, first_seen, last_seen) of each hit.
using HitKey = std::tuple<int64_t, int64_t, int64_t>;

// Keeps only the three fields that grouping decides, so results can be compared with ElementsAre
// or with model_hits without line boxes or metadata getting in the way.
std::vector<HitKey> keys_of(const std::vector<SearchHit>& hits) {
  std::vector<HitKey> keys;
  for (const auto& h : hits) keys.emplace_back(h.frame_id, h.first_seen, h.last_seen);
  return keys;
}

// Sets only the match text and the limit; app, since and until stay unset, so a caller turns on
// each filter explicitly.
SearchParams query(std::string match, uint32_t limit = 50) {
  SearchParams p;
  p.match = std::move(match);
  p.limit = limit;
  return p;
}

class Search : public storetest::ReadsFixture {
 protected:
  // Runs every plan, requires them to agree and returns their hits.
  std::vector<SearchHit> both(const SearchParams& p) {
    // search_with_plan forces one plan; the final check shows that search(), which picks its own
    // plan, returns the same hits. The streamed match and limit identify the failing query inside
    // the loops below.
    auto frames_first = store_->search_with_plan(p, SearchPlan::FramesFirst);
    auto line_runs = store_->search_with_plan(p, SearchPlan::LineRuns);
    EXPECT_EQ(frames_first, line_runs) << "match " << p.match << " limit " << p.limit;
    EXPECT_EQ(store_->search_with_plan(p, SearchPlan::NewestFirst), frames_first)
        << "match " << p.match << " limit " << p.limit;
    EXPECT_EQ(store_->search(p), frames_first);
    return frames_first;
  }

  // Reports which plan probe_plan would choose for this text on a reader connection, without
  // running the search.
  SearchPlan probe(const std::string& match) {
    return store_->with_reader([&](db::Connection& c) { return search::probe_plan(c, match); });
  }
};

// ---- grouping ----

Candidate cand(int64_t id, int64_t at, std::string bundle, std::optional<std::string> title,
               uint64_t matched = 1) {
  // Fills only the fields grouping reads; matched defaults to 1, so tests set it only when ranking
  // representatives.
  Candidate c;
  c.id = id;
  c.captured_at = at;
  c.bundle_id = std::move(bundle);
  c.window_title = std::move(title);
  c.matched = matched;
  return c;
}

// Groups into a fresh vector and returns (representative id, first_seen, last_seen) per moment;
// the default limit of 10 exceeds every input here, so it never cuts a result.
std::vector<std::tuple<int64_t, int64_t, int64_t>> group(std::vector<Candidate> cands,
                                                         uint32_t limit = 10) {
  std::vector<Moment> moments;
  search::group_into_moments(moments, cands, limit);
  std::vector<std::tuple<int64_t, int64_t, int64_t>> out;
  for (const auto& m : moments) out.emplace_back(m.best.id, m.first_seen, m.last_seen);
  return out;
}

TEST(SearchGrouping, MomentsFollowApplicationTitleAndGap) {
  const int64_t t = 100 * kMinute;
  // Five minutes apart: one moment spanning all three.
  EXPECT_THAT(group({cand(3, t, "a", "w"), cand(2, t - 5 * kMinute, "a", "w"),
                     cand(1, t - 10 * kMinute, "a", "w")}),
              ElementsAre(HitKey{3, t - 10 * kMinute, t}));
  // The gap is measured from the oldest member so far; exactly ten minutes splits.
  EXPECT_THAT(group({cand(2, t, "a", "w"), cand(1, t - 600'000, "a", "w")}),
              ElementsAre(HitKey{2, t, t}, HitKey{1, t - 600'000, t - 600'000}));
  // One millisecond short of the gap: 600'000 minus 1 is below the threshold, so both frames form
  // one moment spanning t - 599'999 to t.
  EXPECT_THAT(group({cand(2, t, "a", "w"), cand(1, t - 599'999, "a", "w")}),
              ElementsAre(HitKey{2, t - 599'999, t}));
  // Another application between two close frames splits them into three moments.
  EXPECT_THAT(group({cand(3, t, "a", "w"), cand(2, t - kMinute / 2, "b", "w"),
                     cand(1, t - kMinute, "a", "w")}),
              ElementsAre(HitKey{3, t, t}, HitKey{2, t - kMinute / 2, t - kMinute / 2},
                          HitKey{1, t - kMinute, t - kMinute}));
  // No title groups with no title; a title never with no title; the url plays no part.
  EXPECT_THAT(group({cand(2, t, "a", std::nullopt), cand(1, t - 1, "a", std::nullopt)}),
              ElementsAre(HitKey{2, t - 1, t}));
  EXPECT_THAT(group({cand(2, t, "a", "w"), cand(1, t - 1, "a", std::nullopt)}),
              ElementsAre(HitKey{2, t, t}, HitKey{1, t - 1, t - 1}));
  // Title comparison is case-sensitive: "w" and "W" give two moments.
  EXPECT_THAT(group({cand(2, t, "a", "w"), cand(1, t - 1, "a", "W")}), ::testing::SizeIs(2));
}

// Representatives are ranked as the tuple (matched, captured_at, id), highest first. Frame 4 has
// three matches and beats the newer frame 5 with one; with matches tied at 2, frame 5 wins by
// being one millisecond newer.
TEST(SearchGrouping, RepresentativeHasMostMatchesThenNewestThenLargestId) {
  const int64_t t = 100 * kMinute;
  EXPECT_EQ(std::get<0>(group({cand(5, t, "a", "w", 1), cand(4, t - 1, "a", "w", 3),
                               cand(3, t - 2, "a", "w", 2)})[0]),
            4);
  EXPECT_EQ(std::get<0>(group({cand(5, t, "a", "w", 2), cand(4, t - 1, "a", "w", 2)})[0]), 5);
  // Equal counts and times: the larger id, whichever arrives first.
  EXPECT_EQ(std::get<0>(group({cand(4, t, "a", "w", 2), cand(7, t, "a", "w", 2)})[0]), 7);
  EXPECT_EQ(std::get<0>(group({cand(7, t, "a", "w", 2), cand(4, t, "a", "w", 2)})[0]), 7);
}

// Ten candidates 20 minutes apart each open their own moment; with limit 2 the vector holds 3, not
// 10, showing the pass ends once a moment past the limit has been opened.
TEST(SearchGrouping, StopsOnceOneMomentBeyondTheLimitIsOpen) {
  std::vector<Candidate> cands;
  for (int i = 0; i < 10; ++i)
    cands.push_back(cand(100 - i, 1'000'000'000 - i * 20 * kMinute, "a", "w"));
  std::vector<Moment> moments;
  search::group_into_moments(moments, cands, 2);
  EXPECT_EQ(moments.size(), 3u);
}

TEST(SearchGrouping, CandidatesOutOfOrderBreakAnInvariant) {
  const int64_t t = 100 * kMinute;
  // Input must run newest first; a candidate older than the one after it throws InvariantError.
  EXPECT_THROW(group({cand(1, t - kMinute, "a", "w"), cand(2, t, "a", "w")}), core::InvariantError);
  std::vector<Moment> moments;
  std::vector<Candidate> first = {cand(3, t, "a", "w")};
  search::group_into_moments(moments, first, 10);
  // A later batch must continue from where the last one ended.
  std::vector<Candidate> later = {cand(4, t + 1, "b", "w")};
  // The first batch ended at time t; the second batch starts at t + 1, newer than that end, so
  // continuing on the same vector throws.
  EXPECT_THROW(search::group_into_moments(moments, later, 10), core::InvariantError);
}

// ---- whole searches ----

TEST_F(Search, NothingToSearchGivesNothing) {
  add_frame(1'000, "org.a", std::nullopt, {line("disk full")});
  // A limit of 0 gives no hits even though the text matches.
  EXPECT_THAT(store_->search(query("\"disk\"", 0)), IsEmpty());
  // Text made only of spaces, tabs, ideographic and no-break spaces counts as nothing to search
  // and returns empty instead of throwing.
  EXPECT_THAT(store_->search(query(" \t\u3000\u00a0")), IsEmpty());
  EXPECT_THAT(store_->search(query("\"nowhere\"")), IsEmpty());
  // Leading ideographic space and a trailing space are ignored, so the quoted term still finds the
  // one frame.
  EXPECT_EQ(store_->search(query("\u3000\"disk\" ")).size(), 1u);
  // An unclosed quote is a syntax error and surfaces as StoreError.
  EXPECT_THROW(store_->search(query("\"disk")), StoreError);
  // Neither a blank text nor a syntax error broke the reader.
  EXPECT_EQ(both(query("\"disk\"")).size(), 1u);
}

TEST_F(Search, MatchesSingleLinesFoldingCaseAndDiacritics) {
  const int64_t one_line = add_frame(2'000, "org.a", std::nullopt, {line("Café RÉSUMÉ")});
  // Both words appear here too, but on two separate lines; since a line must hold every term, this
  // frame does not match the two-term query.
  add_frame(1'000, "org.b", std::nullopt, {line("cafe"), line("resume", 0, 40)});
  EXPECT_THAT(keys_of(both(query("\"cafe\" \"resume\""))),
              ElementsAre(HitKey{one_line, 2'000, 2'000}));
  // The prefix "caf" reaches "Café" once accents fold, and plain "cafe", so both frames match.
  EXPECT_EQ(both(query("\"caf\"*")).size(), 2u);
}

TEST_F(Search, HitBoxesAreTheRecordedBoxesOfMatchedLines) {
  const int64_t id =
      add_frame(5'000, "org.a", "Quarterly report",
                {line("report draft", 400, 900, 300, 25), line("unrelated", 10, 10, 50, 25),
                 line("Report draft", 20, 900, 310, 25, kSourceAccessibility),
                 line("report draft", 10, 300, 300, 25)});
  // The title contains "report", so it joins the hit's lines as a window-title box with zero
  // geometry; the "unrelated" line is left out.
  const auto hits = both(query("\"report\""));
  ASSERT_EQ(hits.size(), 1u);
  const SearchHit& h = hits[0];
  EXPECT_EQ(h.frame_id, id);
  EXPECT_EQ(h.bundle_id, "org.a");
  // The fixture names each application "Name of " plus its bundle id, which the model further down
  // relies on.
  EXPECT_EQ(h.app_name, "Name of org.a");
  EXPECT_EQ(h.window_title, "Quarterly report");
  EXPECT_EQ(h.url, "https://example.org/5000");
  EXPECT_EQ(h.segment_path, "segments/a.mp4");
  EXPECT_EQ(h.pts_ms, 2'500);
  // Layout order, a line shown twice listed twice, the matching title line included.
  EXPECT_THAT(h.lines, ElementsAre(LineBox{"Quarterly report", 0, 0, 0, 0, kSourceWindowTitle},
                                   LineBox{"report draft", 10, 300, 300, 25, kSourceRecognition},
                                   LineBox{"Report draft", 20, 900, 310, 25, kSourceAccessibility},
                                   LineBox{"report draft", 400, 900, 300, 25, kSourceRecognition}));
}

TEST_F(Search, MomentsOverStoredFrames) {
  const int64_t t = 1'000 * kMinute;
  const int64_t a1 = add_frame(t, "org.a", "doc", {line("alpha")});
  const int64_t a2 =
      add_frame(t + 5 * kMinute, "org.a", "doc", {line("alpha"), line("alpha", 0, 50)});
  const int64_t a3 = add_frame(t + 10 * kMinute, "org.a", "doc", {line("alpha")});
  const int64_t a4 =
      add_frame(t + 20 * kMinute, "org.a", "doc", {line("alpha")});  // exactly ten minutes later
  const int64_t b = add_frame(t + 20 * kMinute + 30'000, "org.b", "doc", {line("alpha")});
  const int64_t a5 = add_frame(t + 21 * kMinute, "org.a", "doc", {line("alpha")});
  // Newest first: a5 stands alone because b, another app, lies between it and a4. a4 is exactly
  // 600'000 ms after a3, so it splits. a3, a2 and a1 chain at five-minute steps measured from the
  // oldest member so far, and a2 represents them with two matching lines.
  EXPECT_THAT(
      keys_of(both(query("\"alpha\""))),
      ElementsAre(HitKey{a5, t + 21 * kMinute, t + 21 * kMinute},
                  HitKey{b, t + 20 * kMinute + 30'000, t + 20 * kMinute + 30'000},
                  HitKey{a4, t + 20 * kMinute, t + 20 * kMinute}, HitKey{a2, t, t + 10 * kMinute}));
  (void)a1, (void)a3;
}

// Each iteration adds a matching frame and a noise frame one second apart, so all 130 matches sit
// 2 s apart inside one moment; the frame an hour earlier is a second moment.
TEST_F(Search, LimitOneReachesBackAcrossBatches) {
  const int64_t t = 1'000 * kMinute;
  add_frame(t - 60 * kMinute, "org.a", "doc", {line("alpha")});  // an older moment
  int64_t newest = 0;
  for (int i = 0; i < 130; ++i) {
    newest = add_frame(t + i * 2'000, "org.a", "doc",
                       {line("alpha"), line("frame " + std::to_string(i), 0, 50)});
    add_frame(t + i * 2'000 + 1'000, "org.a", "doc", {line("noise " + std::to_string(i))});
  }
  // A batch for one moment holds 25 frames; the moment's 130 matching frames span several.
  EXPECT_THAT(keys_of(both(query("\"alpha\"", 1))),
              ElementsAre(HitKey{newest, t, t + 129 * 2'000}));
  // Limit 2 adds the hour-older moment.
  EXPECT_EQ(both(query("\"alpha\"", 2)).size(), 2u);
}

TEST_F(Search, PagingKeepsFramesThatShareOneInstant) {
  // Eighty frames captured at one instant, paged 25 at a time: the cursor must move on by id.
  int64_t best = 0;
  for (int i = 0; i < 80; ++i) {
    // Odd frames show only filler, so 40 of the 80 frames match.
    std::vector<NewLine> lines = {line(i % 2 ? "filler" : "alpha")};
    // Frame 10 gets three matching lines, making it the representative even though it is neither
    // the newest nor the largest id.
    if (i == 10) lines = {line("alpha"), line("alpha", 0, 40), line("alpha", 0, 80)};
    const int64_t id = add_frame(5'000, "org.a", "doc", std::move(lines));
    if (i == 10) best = id;
  }
  EXPECT_THAT(keys_of(both(query("\"alpha\"", 1))), ElementsAre(HitKey{best, 5'000, 5'000}));
}

TEST_F(Search, FramesFirstWalksPastLongStretchesWithoutMatches) {
  const int64_t old = add_frame(1'000, "org.a", "doc", {line("needle")});
  for (int i = 0; i < 1'000; ++i)
    add_frame(10'000 + i, "org.a", "doc", {line("hay " + std::to_string(i))});
  // A thousand newer frames without the term lie between the present and the one needle frame, and
  // limit 1 must still reach it.
  EXPECT_THAT(keys_of(both(query("\"needle\"", 1))), ElementsAre(HitKey{old, 1'000, 1'000}));
}

// Runs covering tens of thousands of frames are walked through the capture-time index rather
// than gathered; the answers must not change. Capture times run against the ids in places and
// repeat, so neither order can stand in for the other.
TEST_F(Search, RunsOverManyFramesGiveWhatFramesFirstGives) {
  add_frame(0, "org.a", "doc", {line("needle")});
  add_frame(0, "org.b", std::nullopt, {line("hay")});
  add_frame(0, "org.c", "other", {line("needle"), line("hay")});
  constexpr int64_t kFrames = 60'000;
  exec("BEGIN");
  // Ids 4 to 60'000: multiples of 7 get i * 1000 - 5'000'000 and the rest share times in blocks of
  // 40 ids. Id 7000 lands at 2'000'000 while id 7001 lands at 7'000'000, so time runs against id
  // order. Titles repeat per four ids, or are NULL when i % 3 is 1.
  exec("WITH RECURSIVE n(i) AS (SELECT 4 UNION ALL SELECT i + 1 FROM n WHERE i < " +
       std::to_string(kFrames) +
       ") INSERT INTO frames (id, captured_at, segment_id, pts_ms, app_id, window_title, url, "
       "change_ratio) "
       "SELECT i, CASE WHEN i % 7 = 0 THEN i * 1000 - 5000000 ELSE (i / 40) * 40000 END, 1, 0, 1 + "
       "i % 3, "
       "CASE WHEN i % 3 = 1 THEN NULL ELSE 'doc ' || (i / 4) END, NULL, 0.5 FROM n");
  // Frames 30,000 to 30,099 show hay only; every other frame shows the needle as frame 1 does.
  exec(
      "INSERT INTO frame_text (frame_id, layout) SELECT id, (SELECT layout FROM frame_text WHERE "
      "frame_id = "
      "CASE WHEN id BETWEEN 30000 AND 30099 THEN 2 ELSE 1 END) FROM frames WHERE id >= 4");
  // The copied frame_text rows are not described by any run, so the runs are replaced by hand with
  // ranges matching the text written above.
  exec("DELETE FROM line_runs");
  exec(
      "INSERT INTO line_runs (line_id, first_frame, last_frame) VALUES (1, 1, 1), (1, 3, 29999), "
      "(1, 30100, " +
      std::to_string(kFrames) + "), (2, 2, 3), (2, 30000, 30099)");
  exec("COMMIT");
  for (uint32_t limit : {1u, 7u, 300u}) {
    // Needle frames are plentiful, so each query, unfiltered, app-filtered and inside a time
    // window, must fill its limit exactly; the last window near the end of the data need only be
    // non-empty.
    EXPECT_EQ(both(query("\"needle\"", limit)).size(), limit);
    SearchParams p = query("\"needle\"", limit);
    p.app = "ORG.C";
    EXPECT_EQ(both(p).size(), limit);
    p.until = 29'000'000;
    p.since = 20'000'000;
    EXPECT_EQ(both(p).size(), limit);
    p.app.reset();
    p.since = 59'000'000;
    p.until = 60'100'000;
    EXPECT_FALSE(both(p).empty());
  }
}

TEST_F(Search, FiltersOnApplicationAndTime) {
  const int64_t a = add_frame(1'000, "org.Alpha", std::nullopt, {line("word")});
  const int64_t b = add_frame(2'000 + 20 * kMinute, "org.beta", std::nullopt, {line("word")});
  const int64_t none = add_frame(3'000 + 40 * kMinute, "org.gone", std::nullopt, {line("word")});
  // Detaching this frame from its application row tests hits and filters on a frame with no app.
  exec("UPDATE frames SET app_id = NULL WHERE id = " + std::to_string(none));

  auto filtered = [&](std::optional<std::string> app, std::optional<int64_t> since,
                      std::optional<int64_t> until) {
    SearchParams p = query("\"word\"");
    p.app = std::move(app);
    p.since = since;
    p.until = until;
    std::vector<int64_t> ids;
    for (const auto& h : both(p)) ids.push_back(h.frame_id);
    return ids;
  };
  using Ids = std::vector<int64_t>;
  // No filter: all three, newest first.
  EXPECT_EQ(filtered(std::nullopt, std::nullopt, std::nullopt), (Ids{none, b, a}));
  // The app filter ignores case against the bundle id, and the next case shows it also matches the
  // display name.
  EXPECT_EQ(filtered("ORG.ALPHA", std::nullopt, std::nullopt), (Ids{a}));
  EXPECT_EQ(filtered("name of org.beta", std::nullopt, std::nullopt), (Ids{b}));
  // An empty app string matches no frame.
  EXPECT_EQ(filtered("", std::nullopt, std::nullopt), (Ids{}));
  // since is inclusive and until exclusive: b's own time admits b, and the detached frame's time
  // shuts that frame out.
  EXPECT_EQ(filtered(std::nullopt, 2'000 + 20 * kMinute, 3'000 + 40 * kMinute), (Ids{b}));
  EXPECT_EQ(filtered(std::nullopt, 1'001, std::nullopt), (Ids{none, b}));

  // The newest hit is the frame with no app row; its bundle id and app name read as empty strings.
  const auto hit = both(query("\"word\""))[0];
  EXPECT_EQ(hit.bundle_id, "");
  EXPECT_EQ(hit.app_name, "");
}

TEST_F(Search, HitOfADeletedVideoKeepsItsLines) {
  // A segment without a path: the hit reports no video but still carries its recorded line boxes.
  const int64_t gone = add_segment(std::nullopt, 0, 2);
  add_frame(1'000, "org.a", std::nullopt, {line("kept text")}, gone);
  const auto hits = both(query("\"kept\""));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].segment_path, std::nullopt);
  EXPECT_THAT(hits[0].lines, ElementsAre(LineBox{"kept text", 0, 0, 100, 20, kSourceRecognition}));
}

TEST_F(Search, ProbeSwitchesPlansAtTwentyThousandLines) {
  // 19,999 distinct matching lines, written a thousand to a frame.
  int n = 0;
  auto add_lines = [&](int count, int64_t at) {
    std::vector<NewLine> lines;
    for (int i = 0; i < count; ++i, ++n)
      lines.push_back(line("needle " + std::to_string(n), 0, static_cast<uint16_t>(i)));
    add_frame(at, "org.a", std::nullopt, std::move(lines));
  };
  // Twenty frames 30 minutes apart, 19 with 1'000 lines and the newest with 999, give 19'999
  // lines, just under the switch point.
  for (int f = 0; f < 20; ++f) add_lines(f < 19 ? 1'000 : 999, f * 30 * kMinute);
  EXPECT_EQ(probe("\"needle\""), SearchPlan::LineRuns);
  const auto before = both(query("\"needle\"", 3));
  ASSERT_EQ(before.size(), 3u);
  EXPECT_EQ(before[0].lines.size(), 999u);

  // One more line reaches 20'000 and turns the single-term probe to FramesFirst, while adding the
  // term "19999" narrows the match to one line and keeps LineRuns.
  add_lines(1, 20 * 30 * kMinute);
  EXPECT_EQ(probe("\"needle\""), SearchPlan::FramesFirst);
  EXPECT_EQ(probe("\"needle\" \"19999\""), SearchPlan::LineRuns);
  const auto after = both(query("\"needle\"", 3));
  ASSERT_EQ(after.size(), 3u);
  // The new frame is newest and forms its own moment, pushing the earlier newest to second place
  // unchanged.
  EXPECT_EQ(after[1], before[0]);
}

// A one-letter prefix is answered by walking the newest frames; when they hold more new lines
// than the walk may test one by one, the search reads the whole match instead, with the same
// hits.
TEST_F(Search, AWalkOverItsBudgetGivesWayToTheWholeMatch) {
  int n = 0;
  std::vector<int64_t> ids;
  // Sixty frames of 1'000 distinct words starting with "s"; the prefix matches every line, so the
  // newest three frames win, each with all 1'000 lines.
  for (int f = 0; f < 60; ++f) {
    std::vector<NewLine> lines;
    for (int i = 0; i < 1'000; ++i, ++n)
      lines.push_back(line("s" + std::to_string(n), 0, static_cast<uint16_t>(i)));
    ids.push_back(
        add_frame(f * 30 * kMinute, f % 2 ? "org.a" : "org.b", std::nullopt, std::move(lines)));
  }
  const auto hits = both(query("\"s\"*", 3));
  EXPECT_THAT(keys_of(hits), ElementsAre(HitKey{ids[59], 59 * 30 * kMinute, 59 * 30 * kMinute},
                                         HitKey{ids[58], 58 * 30 * kMinute, 58 * 30 * kMinute},
                                         HitKey{ids[57], 57 * 30 * kMinute, 57 * 30 * kMinute}));
  EXPECT_EQ(hits[0].lines.size(), 1'000u);
}

// ---- both plans against a model on random databases ----

struct ModelFrame {
  int64_t id = 0;
  int64_t captured_at = 0;
  std::string bundle_id;  // empty when the application row is gone
  std::string app_name;
  std::optional<std::string> title;
  std::vector<std::vector<std::string>> lines;  // words of each placement, title line included
};

// The four-iterator std::equal fails on unequal lengths; each byte is compared after ASCII
// tolower.
bool ascii_iequal(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// Splits on single spaces and lowercases ASCII; the appended space flushes the last word, so
// "Alpha plan" gives {"alpha", "plan"}.
std::vector<std::string> lower_words(const std::string& text) {
  std::vector<std::string> words;
  std::string w;
  for (char ch : text + " ") {
    if (ch == ' ') {
      if (!w.empty()) words.push_back(w);
      w.clear();
    } else {
      w.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
    }
  }
  return words;
}

// The hits a search must give, worked out directly from what was written. A term ending in '*'
// is a prefix; a line matches when it holds every term.
std::vector<HitKey> model_hits(const std::vector<ModelFrame>& frames,
                               const std::vector<std::string>& terms, const SearchParams& p) {
  // A trailing '*' is stripped and the rest tested as a word prefix, so "al*" holds for "alpha"
  // and "alps"; other terms need a whole-word match.
  auto holds = [](const std::vector<std::string>& words, const std::string& term) {
    const bool prefix = term.back() == '*';
    const std::string t = prefix ? term.substr(0, term.size() - 1) : term;
    return std::any_of(words.begin(), words.end(),
                       [&](const std::string& w) { return prefix ? w.starts_with(t) : w == t; });
  };
  std::vector<Candidate> cands;
  for (const ModelFrame& f : frames) {
    if (p.since && f.captured_at < *p.since) continue;
    if (p.until && f.captured_at >= *p.until) continue;
    // Frames without an app row never pass an app filter; otherwise the filter matches the bundle
    // id or the name, ignoring ASCII case.
    if (p.app && (f.bundle_id.empty() ||
                  !(ascii_iequal(*p.app, f.bundle_id) || ascii_iequal(*p.app, f.app_name))))
      continue;
    // Counts matching placements, so a line shown twice counts twice and the title line counts as
    // one.
    uint64_t matched = 0;
    for (const auto& words : f.lines) {
      if (std::all_of(terms.begin(), terms.end(),
                      [&](const std::string& t) { return holds(words, t); }))
        ++matched;
    }
    if (matched) cands.push_back(cand(f.id, f.captured_at, f.bundle_id, f.title, matched));
  }
  // Newest first with larger id first on equal times, the order group_into_moments requires.
  std::sort(cands.begin(), cands.end(), [](const Candidate& a, const Candidate& b) {
    return a.captured_at != b.captured_at ? a.captured_at > b.captured_at : a.id > b.id;
  });
  // The grouping rule, restated plainly.
  std::vector<HitKey> hits;
  const Candidate* best = nullptr;
  int64_t first = 0, last = 0;
  auto close = [&] {
    if (best) hits.emplace_back(best->id, first, last);
  };
  for (const Candidate& c : cands) {
    // A candidate joins when bundle and title are equal (a missing title equals only a missing
    // title) and it is under 600'000 ms older than the moment's oldest member; last stays at the
    // time the moment opened.
    if (best && c.bundle_id == best->bundle_id && c.window_title == best->window_title &&
        first - c.captured_at < 600'000) {
      first = c.captured_at;
      if (std::tie(c.matched, c.captured_at, c.id) >
          std::tie(best->matched, best->captured_at, best->id))
        best = &c;
      continue;
    }
    close();
    best = &c;
    first = last = c.captured_at;
  }
  close();
  // The model groups everything and then truncates, whereas the store stops early, so agreement
  // shows stopping early never alters the moments kept.
  if (hits.size() > p.limit) hits.resize(p.limit);
  return hits;
}

TEST_F(Search, PlansAgreeWithEachOtherAndTheModelOnRandomDatabases) {
  // "alps" and "alpha" separate the prefix "al" from the whole word, and the title "Alpha plan"
  // lets title lines match.
  const std::vector<std::string> vocab = {"alpha", "alps", "beta", "gamma", "delta", "omega"};
  const std::vector<std::optional<std::string>> titles = {std::nullopt, "Alpha plan", "Beta"};
  const std::vector<std::string> apps = {"org.a", "org.b", "org.c"};
  size_t total_hits = 0, multi_frame_moments = 0;
  for (uint64_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // Each seed starts from empty tables, so frame ids and times come only from this iteration.
    exec(
        "DELETE FROM line_runs; DELETE FROM frame_text; DELETE FROM frames; DELETE FROM "
        "text_lines; DELETE FROM apps");
    std::mt19937_64 rng(seed);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };

    std::vector<ModelFrame> frames;
    int64_t at = 1'000'000'000;
    const int count = 150 + static_cast<int>(pick(150));
    for (int i = 0; i < count; ++i) {
      const size_t step = pick(20);
      // Of 20 outcomes, 2 repeat the instant, 2 step back three minutes, 3 jump eleven minutes
      // past the gap, and the rest move forward between 2 and about 202 seconds.
      at += step < 2   ? 0
            : step < 4 ? -3 * kMinute
            : step < 7 ? 11 * kMinute
                       : 2'000 + static_cast<int64_t>(pick(200'000));
      ModelFrame f;
      f.captured_at = at;
      f.bundle_id = apps[pick(apps.size())];
      f.app_name = "Name of " + f.bundle_id;
      f.title = titles[pick(titles.size())];
      std::vector<NewLine> lines;
      // Zero to four lines, so some frames have no text.
      const size_t nlines = pick(5);
      for (size_t l = 0; l < nlines; ++l) {
        std::string text;
        for (size_t w = 0, nw = 1 + pick(3); w < nw; ++w)
          text += (w ? " " : "") + vocab[pick(vocab.size())];
        lines.push_back(
            line(text, static_cast<uint16_t>(pick(3) * 10), static_cast<uint16_t>(100 + l * 40)));
        f.lines.push_back(lower_words(text));
      }
      // The store matches window titles too, so the model adds the title as one more line.
      if (f.title) f.lines.push_back(lower_words(*f.title));
      f.id = add_frame(f.captured_at, f.bundle_id, f.title, std::move(lines));
      frames.push_back(std::move(f));
    }
    // A few frames lose their application row.
    for (auto& f : frames) {
      // About one frame in 15 loses its application row, in both the database and the model.
      if (pick(15) == 0) {
        exec("UPDATE frames SET app_id = NULL WHERE id = " + std::to_string(f.id));
        f.bundle_id.clear();
        f.app_name.clear();
      }
    }

    struct Query {
      std::string match;
      std::vector<std::string> terms;
    };
    const Query queries[] = {{"\"alpha\"", {"alpha"}},
                             {"\"al\"*", {"al*"}},
                             {"\"g\"*", {"g*"}},
                             {"\"beta\" \"gamma\"", {"beta", "gamma"}},
                             {"\"omega\"", {"omega"}}};
    for (const Query& q : queries) {
      for (uint32_t limit : {1u, 2u, 7u, 1'000u}) {
        SearchParams p = query(q.match, limit);
        // Each filter is set one time in three; since and until are drawn independently, so a
        // window may be empty or inverted, which the model handles the same way.
        if (pick(3) == 0) p.app = pick(2) ? "ORG.B" : "name of org.c";
        if (pick(3) == 0) p.since = frames[pick(frames.size())].captured_at;
        if (pick(3) == 0) p.until = frames[pick(frames.size())].captured_at;
        const auto hits = both(p);
        ASSERT_EQ(keys_of(hits), model_hits(frames, q.terms, p)) << q.match << " limit " << limit;
        total_hits += hits.size();
        multi_frame_moments += std::count_if(hits.begin(), hits.end(), [](const SearchHit& h) {
          return h.first_seen < h.last_seen;
        });
        // A hit always comes with at least one line box.
        for (const auto& h : hits) ASSERT_FALSE(h.lines.empty());
      }
    }
  }
  // The databases were rich enough to exercise grouping and paging.
  EXPECT_GT(total_hits, 2'000u);
  EXPECT_GT(multi_frame_moments, 300u);
}

}  // namespace
}  // namespace tovi::store
