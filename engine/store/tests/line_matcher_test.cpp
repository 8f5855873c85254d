/*
 * Checks LineMatcher, which decides for a single text whether it matches a search expression,
 * against the full-text index on text_lines. The fixture stores texts in one transaction. For a
 * given expression it collects both the rowids the index matches and the ids of the stored lines
 * the matcher accepts, and equal sets mean the two agree. A second test fixes which expressions
 * make returns a matcher for, and when that matcher reports a short prefix.
 */
#include "line_matcher.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "store_test_util.h"

namespace tovi::store::search {
namespace {

class LineMatcherTest : public ::testing::Test, public storetest::StoreFixture {
 protected:
  // All texts go in under one transaction through one prepared statement, so the 429 lines of the
  // agreement test commit once.
  void add_lines(const std::vector<std::string>& texts) {
    store().with_writer([&](db::Connection& c) {
      db::Transaction tx(c);
      auto st = c.prepare("INSERT INTO text_lines (hash, text) VALUES (randomblob(16), ?1)");
      for (const auto& t : texts) {
        st.bind(1, t);
        st.run();
        // reset after each run lets the same statement be bound again for the next text.
        st.reset();
      }
      tx.commit();
    });
  }

  // The ids of the lines the index matches, and of those the matcher matches.
  std::pair<std::set<int64_t>, std::set<int64_t>> both(const std::string& expression) {
    return store().with_reader([&](db::Connection& c) {
      std::set<int64_t> index, matcher;
      // The index side queries the virtual table with MATCH. The comparison relies on its rowids
      // being the text_lines ids that the matcher side collects.
      auto st = c.prepare("SELECT rowid FROM text_lines_fts WHERE text_lines_fts MATCH ?1");
      st.bind(1, expression);
      while (st.step()) index.insert(st.int64(0));
      auto m = LineMatcher::make(c, expression);
      // An expression the matcher cannot handle fails here, and the matcher set is returned empty,
      // so the later comparison fails as well.
      EXPECT_TRUE(m.has_value()) << expression;
      if (!m) return std::pair{index, matcher};
      // The matcher runs over every stored line, including empty and blank ones, so it must also
      // reject every text the index never returns.
      auto all = c.prepare("SELECT id, text FROM text_lines");
      while (all.step())
        if (m->matches(all.text(1))) matcher.insert(all.int64(0));
      return std::pair{index, matcher};
    });
  }
};

// The lines a matcher accepts are exactly those the full-text index returns, for every kind of
// expression the search box writes, over texts that fold case and accents, split on
// punctuation, and mix scripts.
TEST_F(LineMatcherTest, AgreesWithTheIndex) {
  std::vector<std::string> texts = {"Café RÉSUMÉ",
                                    "cafe resume",
                                    "naïve coöperation",
                                    "Straße groß",
                                    "Ærøskøbing",
                                    "ÉCOLE élève",
                                    "東京 タワー",
                                    "don't stop",
                                    "e-mail: a.b@example.org",
                                    "C++ and C#",
                                    "x",
                                    "s",
                                    "S3 bucket s3://logs",
                                    "release checklist for the mobile app",
                                    "checklist release",
                                    "the the the",
                                    "",
                                    "   ",
                                    "tab\tseparated\nlines",
                                    "ﬁle ligature",
                                    "İstanbul ışık",
                                    "ΣΊΣΥΦΟΣ σίσυφος",
                                    "Ελληνικά",
                                    "Привет мир",
                                    "2026-12-12 18:34",
                                    "\xF0\x9F\x98\x80 emoji smile",
                                    "a_b a-b a.b",
                                    "version 1.2.3",
                                    "über uber Über"};
  // Random lines over a small alphabet mixing ASCII, accents and separators.
  const std::vector<std::string> pieces = {"a", "b", "s", "é", "É", "ü",  "ß",   " ",  " ",
                                           "-", ".", "'", "1", "ø", "東", "the", "re", "co"};
  // Fixed seed for repeatable lines. Each random line joins 1 to 12 pieces, so separators often
  // come first, last or doubled, and multibyte pieces sit next to ASCII.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 400; ++i) {
    std::string t;
    for (size_t n = 1 + rng() % 12; n > 0; --n) t += pieces[rng() % pieces.size()];
    texts.push_back(t);
  }
  add_lines(texts);

  // Every expression is made of quoted phrases, some followed directly by *, the form the matcher
  // accepts. Together they probe case and accent folding, ß against ss, one-letter prefixes,
  // phrase order, repeated words, a ligature, other scripts and doubled quotes inside a phrase.
  const std::vector<std::string> expressions = {"\"cafe\"",
                                                "\"CAFÉ\" \"résumé\"",
                                                "\"caf\"*",
                                                "\"e\"*",
                                                "\"s\"*",
                                                "\"s\"",
                                                "\"strasse\"",
                                                "\"straße\"",
                                                "\"gro\"*",
                                                "\"ecole\" \"eleve\"",
                                                "\"東京\"",
                                                "\"東\"*",
                                                "\"don\"",
                                                "\"don t\"",
                                                "\"t\"*",
                                                "\"example org\"",
                                                "\"c\"",
                                                "\"release checklist\"",
                                                "\"checklist release\"",
                                                "\"release chec\"*",
                                                "\"the the\"",
                                                "\"the\"*",
                                                "\"file\"",
                                                "\"istanbul\"",
                                                "\"σίσυφος\"",
                                                "\"σισυφος\"",
                                                "\"привет\"*",
                                                "\"2026 12\"",
                                                "\"1 2\"",
                                                "\"uber\"",
                                                "\"ü\"*",
                                                "\"a b\"",
                                                "\"ab\"*",
                                                "\"é\"*",
                                                "\"re\"* \"co\"*",
                                                "\"ø\"",
                                                "\"o\"*",
                                                "\"1\"*",
                                                "\"a\"  \t\"s\"*",
                                                "\"\"\"quoted\"\"\"",
                                                "\"emoji\" \"smile\""};
  for (const auto& e : expressions) {
    // The results are compared as sets, so neither order nor repeated rowids matter.
    const auto [index, matcher] = both(e);
    EXPECT_EQ(matcher, index) << e;
  }
}

// Only quoted phrases are tested line by line; everything else is left to the index.
TEST_F(LineMatcherTest, UnderstandsOnlyQuotedPhrases) {
  struct Case {
    const char* expression;
    bool understood;
    bool short_prefix;
  };
  // understood says whether make returns a matcher, and short_prefix is checked only when it does.
  // A one-character prefix counts as short whatever its byte length: "é"* is short though é takes
  // two bytes, while the two-character "东京"* is not. Operators, bare words, column filters, a *
  // set apart by a space, an unbalanced quote, a phrase of only punctuation and the empty string
  // are all refused. A doubled quote inside a phrase still reads as one phrase.
  const Case cases[] = {
      {"\"alpha\"", true, false},
      {"\"al\"*", true, false},
      {"\"a\"*", true, true},
      {"\"one two\" \"t\"*", true, true},
      {"\"é\"*", true, true},
      {"\"东京\"*", true, false},
      {"alpha", false, false},
      {"\"a\" OR \"b\"", false, false},
      {"\"a\" NOT \"b\"", false, false},
      {"NEAR(\"a\" \"b\")", false, false},
      {"text : \"a\"", false, false},
      {"^\"a\"", false, false},
      {"\"a\" + \"b\"", false, false},
      {"\"a\"\"", false, false},
      {"\"a\" *", false, false},
      {"\"---\"", false, false},
      {"", false, false},
      {"\"a\"\"b\"", true, false},
  };
  // No lines are stored for these cases, since only parsing is checked; make simply receives the
  // reader connection.
  store().with_reader([&](db::Connection& c) {
    for (const Case& k : cases) {
      auto m = LineMatcher::make(c, k.expression);
      EXPECT_EQ(m.has_value(), k.understood) << k.expression;
      if (m) {
        EXPECT_EQ(m->has_short_prefix(), k.short_prefix) << k.expression;
      }
    }
  });
}

}  // namespace
}  // namespace tovi::store::search
