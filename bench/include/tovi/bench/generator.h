#pragma once
// Realistic recording history: a capture every 2 s during the active hours of every day, about a
// fifth of them kept (every focus change is kept), each kept frame showing about 80 lines of which
// 5 to 15 are new; a span for every focus change and a video segment every 5 minutes. The
// generator only describes what the recorder would do; a Sink carries it into a database.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovi::bench {

struct GenLine {
  std::string text;
  uint16_t x = 0, y = 0, w = 0, h = 0;
  bool accessibility = false;  // read from the accessibility tree rather than recognised
};

struct GenFrame {
  int64_t captured_at_ms = 0;
  int64_t segment_id = 0;
  int64_t pts_ms = 0;
  std::string bundle_id;
  std::string app_name;
  std::optional<std::string> window_title;
  std::optional<std::string> url;
  float change_ratio = 0;
  std::vector<GenLine> lines;
};

// Where the generated history goes: the recorder's calls, in the recorder's order.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual int64_t begin_segment(const std::string& relative_path, int64_t started_at_ms,
                                uint32_t width, uint32_t height) = 0;
  virtual void finish_segment(int64_t segment_id, int64_t ended_at_ms, uint64_t bytes) = 0;
  virtual int64_t begin_span(const std::string& bundle_id, const std::string& app_name,
                             const std::optional<std::string>& window_title,
                             const std::optional<std::string>& url, int64_t started_at_ms) = 0;
  virtual void end_span(int64_t span_id, int64_t ended_at_ms) = 0;
  virtual int64_t record_frame(const GenFrame& frame) = 0;
  // Called after each generated day.
  virtual void end_of_day() {}
};

struct GenConfig {
  int64_t first_day_ms = 0;  // UTC midnight of the first day
  int days = 1;
  int64_t active_from_ms = 7 * 3'600'000;  // active hours start at this time of day (UTC)
  int64_t active_ms = 8 * 3'600'000;
  int lines_per_frame = 80;
  double keep_probability = 0.2;
  int64_t mean_focus_ms = 180'000;  // mean time between focus changes
  int64_t segment_ms = 300'000;
  size_t vocabulary = 60'000;
  uint64_t seed = 1;
};

// Generates the history a configuration describes. The vocabulary and each application's
// recurring lines depend only on the vocabulary size, not on the seed, so the benchmark can pick
// its search terms from them.
class Generator {
 public:
  explicit Generator(const GenConfig& config);
  ~Generator();
  Generator(const Generator&) = delete;
  Generator& operator=(const Generator&) = delete;

  // Generates every configured day into `sink`; `progress` (when given) is called after each day
  // with the number of days done.
  void run(Sink& sink, const std::function<void(int)>& progress = {});

  const GenConfig& config() const;
  // Word of the given Zipf rank (0 the most frequent).
  const std::string& word(size_t rank) const;
  // Bundle identifier and name of the generated applications, most used first.
  std::vector<std::pair<std::string, std::string>> applications() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tovi::bench
