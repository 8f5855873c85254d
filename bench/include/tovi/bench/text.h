#pragma once
// The words and lines that the generated screens show: a Zipf-ranked vocabulary (common English
// words first, then made-up words) and line makers for prose, code, terminal output, addresses,
// chat and file listings.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tovi/bench/rng.h"

namespace tovi::bench {

enum class AppKind { Browser, Editor, Terminal, Chat, Mail, Document, Files, Music, Meeting };

class Vocabulary {
 public:
  // `size` words; the same seed gives the same words in the same ranks.
  Vocabulary(size_t size, uint64_t seed);

  const std::string& word(size_t rank) const { return words_[rank]; }
  size_t size() const { return words_.size(); }
  const std::string& draw(Rng& rng) const { return words_[zipf_.draw(rng)]; }

 private:
  std::vector<std::string> words_;
  Zipf zipf_;
};

// Fixed lines planted in the recurring pools, so that phrase searches have something to find.
const std::vector<std::string>& planted_lines();

class LineMaker {
 public:
  explicit LineMaker(const Vocabulary& vocabulary) : vocab_(vocabulary) {}

  std::string prose(Rng& rng, int min_words, int max_words) const;
  std::string title_case(Rng& rng, int min_words, int max_words) const;
  std::string identifier(Rng& rng) const;
  std::string code(Rng& rng) const;
  std::string terminal(Rng& rng, int64_t at_ms) const;
  std::string address(Rng& rng, std::string_view host) const;
  std::string chat(Rng& rng, int64_t at_ms) const;
  std::string file_entry(Rng& rng) const;
  // A new line of the kind an application of `kind` shows.
  std::string novel(AppKind kind, Rng& rng, int64_t at_ms, std::string_view host) const;

 private:
  const Vocabulary& vocab_;
};

// "HH:MM" and "YYYY-MM-DD HH:MM:SS" of an instant, in UTC.
std::string clock_text(int64_t at_ms);
std::string timestamp_text(int64_t at_ms);
std::string date_text(int64_t at_ms);

}  // namespace tovi::bench
