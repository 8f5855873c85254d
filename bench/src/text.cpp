/*
 * Makes the synthetic text used by the generator. Vocabulary ranks words with the common English
 * words first, then unique made-up syllable words, and keeps a Zipf table sized to the vocabulary.
 * LineMaker builds lines for each kind of application from those words. Every LineMaker method
 * draws from the caller's Rng, so its output depends on that Rng's sequence and on the order of
 * calls. The clock, timestamp and date helpers format UTC times for lines and segment paths.
 */
#include "tovi/bench/text.h"

#include <chrono>
#include <cstdio>
#include <unordered_set>

namespace tovi::bench {

namespace {

// The most frequent words take the first ranks, as in real text.
constexpr const char* kCommon[] = {
    "the",    "of",     "and",     "to",      "a",      "in",      "is",     "for",     "on",
    "that",   "with",   "this",    "it",      "as",     "be",      "are",    "at",      "by",
    "from",   "or",     "an",      "was",     "not",    "you",     "we",     "can",     "will",
    "all",    "your",   "have",    "new",     "more",   "has",     "but",    "our",     "one",
    "about",  "if",     "which",   "their",   "when",   "they",    "also",   "there",   "out",
    "file",   "data",   "user",    "time",    "use",    "page",    "may",    "other",   "any",
    "how",    "search", "first",   "into",    "team",   "update",  "see",    "only",    "so",
    "them",   "some",   "these",   "list",    "code",   "help",    "view",   "project", "test",
    "build",  "run",    "open",    "error",   "value",  "name",    "report", "meeting", "review",
    "change", "number", "please",  "thanks",  "work",   "today",   "next",   "version", "server",
    "issue",  "status", "message", "account", "system", "support", "design", "release", "should",
    "would",  "could",  "after",   "before",  "where",  "while",   "each",   "most",    "over",
    "then",
};

// A syllable is an onset and a vowel, optionally followed by a coda.
constexpr const char* kOnsets[] = {"b",  "c",  "d",  "f",  "g",  "h",  "j",  "k",  "l",
                                   "m",  "n",  "p",  "r",  "s",  "t",  "v",  "w",  "z",
                                   "br", "cr", "dr", "fl", "gr", "pl", "st", "tr", "ch",
                                   "sh", "th", "qu", "sp", "bl", "kl", "sn"};
constexpr const char* kVowels[] = {"a",  "e",  "i",  "o", "u",  "ai",
                                   "ea", "ou", "io", "y", "ee", "oa"};
constexpr const char* kCodas[] = {"",  "",  "",  "n",  "r",  "s",  "l",
                                  "t", "m", "x", "nd", "st", "ck", "ng"};

constexpr const char* kNames[] = {"Alice", "Bruno", "Chen", "Dana",  "Emeka", "Farah",
                                  "Goran", "Hana",  "Ivo",  "Jules", "Kemal", "Lena",
                                  "Marta", "Nikos", "Olga", "Priya"};

constexpr const char* kTerminalVerbs[] = {"INFO", "WARN", "DEBUG", "ERROR"};
constexpr const char* kCommands[] = {
    "git status", "git diff",       "git log --oneline",         "make -j8", "ls -la", "cd",
    "grep -rn",   "ninja -C build", "ctest --output-on-failure", "vim",      "ssh",    "cargo test",
    "python3",    "docker ps",      "kubectl get pods"};
constexpr const char* kExtensions[] = {".cpp", ".h",   ".py",  ".md",  ".json",
                                       ".pdf", ".png", ".txt", ".odt", ".csv"};
constexpr const char* kKeywords[] = {"const", "auto", "return", "if",   "for",
                                     "let",   "def",  "int",    "void", "static"};

// Picks uniformly from a fixed array whose size is known at compile time.
template <size_t N>
const char* pick(Rng& rng, const char* const (&list)[N]) {
  return list[rng.below(N)];
}

std::string made_up_word(Rng& rng) {
  std::string w;
  // Words have 2 or 3 syllables; a coda always follows the last syllable and follows an earlier
  // one 30 % of the time.
  const int syllables = static_cast<int>(rng.between(2, 3));
  for (int i = 0; i < syllables; ++i) {
    w += pick(rng, kOnsets);
    w += pick(rng, kVowels);
    if (i == syllables - 1 || rng.chance(0.3)) w += pick(rng, kCodas);
  }
  return w;
}

struct Civil {
  int year;
  unsigned month, day, hour, minute, second;
};

// Calendar date and time of day in UTC.
Civil civil_of(int64_t at_ms) {
  using namespace std::chrono;
  // Floor division for negative times: −1 ms becomes (−1 − 999)/1000 = −1 s rather than 0.
  const sys_seconds s{seconds(at_ms >= 0 ? at_ms / 1000 : (at_ms - 999) / 1000)};
  // Flooring to whole days keeps the time of day non-negative for times before the epoch.
  const sys_days d = floor<days>(s);
  const year_month_day ymd{d};
  const hh_mm_ss hms{s - d};
  return Civil{static_cast<int>(ymd.year()),
               static_cast<unsigned>(ymd.month()),
               static_cast<unsigned>(ymd.day()),
               static_cast<unsigned>(hms.hours().count()),
               static_cast<unsigned>(hms.minutes().count()),
               static_cast<unsigned>(hms.seconds().count())};
}

}  // namespace

Vocabulary::Vocabulary(size_t size, uint64_t seed) : zipf_(size, 1.0) {
  Rng rng(seed);
  std::unordered_set<std::string> seen;
  words_.reserve(size);
  // The common words fill the first ranks; a size below their count truncates the list.
  for (const char* w : kCommon) {
    if (words_.size() == size) break;
    words_.push_back(w);
    // Common words go into seen as well, so no made-up word can repeat one.
    seen.insert(w);
  }
  while (words_.size() < size) {
    std::string w = made_up_word(rng);
    // Duplicates are thrown away and drawn again until the vocabulary reaches its size.
    if (seen.insert(w).second) words_.push_back(std::move(w));
  }
}

// A single static list returned on every call; the generator places these lines in the pools of
// text-heavy applications.
const std::vector<std::string>& planted_lines() {
  static const std::vector<std::string> lines = {
      "Release checklist for the mobile app",   "Quarterly planning review notes",
      "Incident postmortem: database failover", "Onboarding guide for new engineers",
      "Budget forecast and hiring plan",
  };
  return lines;
}

std::string LineMaker::prose(Rng& rng, int min_words, int max_words) const {
  const int n = static_cast<int>(rng.between(min_words, max_words));
  std::string s;
  for (int i = 0; i < n; ++i) {
    if (i) s += ' ';
    s += vocab_.draw(rng);
  }
  // Capitalizing by offset relies on the first word starting with a lowercase letter, as every
  // common and made-up word does.
  if (!s.empty() && rng.chance(0.5)) s[0] = static_cast<char>(s[0] - 'a' + 'A');
  // 40 % of lines end in punctuation, a full stop 80 % of the time and otherwise a comma.
  if (rng.chance(0.4)) s += rng.chance(0.8) ? "." : ",";
  return s;
}

std::string LineMaker::title_case(Rng& rng, int min_words, int max_words) const {
  std::string s = prose(rng, min_words, max_words);
  bool start = true;
  for (char& ch : s) {
    if (start && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    // Each letter after a space is capitalized.
    start = ch == ' ';
  }
  while (!s.empty() && (s.back() == '.' || s.back() == ',')) s.pop_back();
  return s;
}

std::string LineMaker::identifier(Rng& rng) const {
  std::string a = vocab_.draw(rng);
  std::string b = vocab_.draw(rng);
  // Half the identifiers are snake_case; the rest join the words with the second capitalized.
  if (rng.chance(0.5)) return a + "_" + b;
  if (!b.empty()) b[0] = static_cast<char>(b[0] >= 'a' && b[0] <= 'z' ? b[0] - 'a' + 'A' : b[0]);
  return a + b;
}

std::string LineMaker::code(Rng& rng) const {
  // Each of the five code line shapes has equal odds.
  switch (rng.below(5)) {
    case 0:
      return std::string(pick(rng, kKeywords)) + " " + identifier(rng) + " = " + identifier(rng) +
             "(" + identifier(rng) + ", " + std::to_string(rng.below(1000)) + ");";
    case 1: return "if (" + identifier(rng) + " != " + identifier(rng) + ") {";
    case 2: return "// " + prose(rng, 3, 9);
    case 3: return "return " + identifier(rng) + "." + identifier(rng) + "();";
    default: return identifier(rng) + "(" + identifier(rng) + ", \"" + prose(rng, 1, 4) + "\");";
  }
}

std::string LineMaker::terminal(Rng& rng, int64_t at_ms) const {
  // A quarter of terminal lines are shell commands and the rest are log lines stamped with at_ms.
  if (rng.chance(0.25)) return "$ " + std::string(pick(rng, kCommands)) + " " + identifier(rng);
  return "[" + timestamp_text(at_ms) + "] " + pick(rng, kTerminalVerbs) + " " + identifier(rng) +
         "-" + std::to_string(rng.below(64)) + " " + prose(rng, 2, 6) + " " +
         std::to_string(rng.below(100000)) + " ms";
}

std::string LineMaker::address(Rng& rng, std::string_view host) const {
  return "https://" + std::string(host) + "/" + vocab_.draw(rng) + "/" + identifier(rng) +
         "?id=" + std::to_string(rng.below(10'000'000));
}

std::string LineMaker::chat(Rng& rng, int64_t at_ms) const {
  return std::string(pick(rng, kNames)) + " " + clock_text(at_ms) + " " + prose(rng, 2, 14);
}

std::string LineMaker::file_entry(Rng& rng) const {
  return identifier(rng) + pick(rng, kExtensions) + " " + std::to_string(rng.between(1, 999)) +
         " KB";
}

std::string LineMaker::novel(AppKind kind, Rng& rng, int64_t at_ms, std::string_view host) const {
  switch (kind) {
    // host is used only here, for the 10 % of browser lines that are addresses.
    case AppKind::Browser: return rng.chance(0.1) ? address(rng, host) : prose(rng, 3, 12);
    case AppKind::Editor: return rng.chance(0.9) ? code(rng) : prose(rng, 3, 8);
    case AppKind::Terminal: return terminal(rng, at_ms);
    case AppKind::Chat: return chat(rng, at_ms);
    case AppKind::Mail:
      return rng.chance(0.15)
                 ? std::string(pick(rng, kNames)) + " <" + vocab_.draw(rng) + "@example.org>"
                 : prose(rng, 4, 12);
    case AppKind::Document: return prose(rng, 5, 14);
    case AppKind::Files: return file_entry(rng);
    case AppKind::Music:
      return title_case(rng, 1, 4) + " " + std::to_string(rng.between(1, 5)) + ":" +
             std::to_string(rng.between(10, 59));
    case AppKind::Meeting: return std::string(pick(rng, kNames)) + ": " + prose(rng, 2, 10);
  }
  // Reached only for a kind outside the listed enumerators.
  return prose(rng, 3, 8);
}

// Hours and minutes in UTC, as HH:MM.
std::string clock_text(int64_t at_ms) {
  const Civil c = civil_of(at_ms);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u:%02u", c.hour, c.minute);
  return buf;
}

// Always "YYYY-MM-DD HH:MM:SS" with a space at index 10, which the generator's segment path
// depends on.
std::string timestamp_text(int64_t at_ms) {
  const Civil c = civil_of(at_ms);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02u:%02u:%02u", c.year, c.month, c.day, c.hour,
                c.minute, c.second);
  return buf;
}

// The UTC date part alone, as YYYY-MM-DD.
std::string date_text(int64_t at_ms) {
  const Civil c = civil_of(at_ms);
  char buf[24];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", c.year, c.month, c.day);
  return buf;
}

}  // namespace tovi::bench
