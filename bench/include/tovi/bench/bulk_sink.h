#pragma once
// The fast way to a large data set: the store's own frame write (the same statements and
// triggers as a recorded frame) and the same segment and span statements, with many frames per
// transaction instead of one. The rows come out identical to recording through the engine (see
// bench/tests); only the commits are fewer.
#include <cstdint>
#include <filesystem>
#include <memory>

#include "tovi/bench/generator.h"

namespace tovi::store {
class Store;
}

namespace tovi::bench {

class BulkSink : public Sink {
 public:
  // Opens the engine's database in `data_dir` (creating and migrating it as the engine would).
  // `frames_per_transaction` frames go into one transaction; a day always ends one.
  BulkSink(const std::filesystem::path& data_dir, int frames_per_transaction);
  ~BulkSink() override;

  int64_t begin_segment(const std::string& relative_path, int64_t started_at_ms, uint32_t width,
                        uint32_t height) override;
  void finish_segment(int64_t segment_id, int64_t ended_at_ms, uint64_t bytes) override;
  int64_t begin_span(const std::string& bundle_id, const std::string& app_name,
                     const std::optional<std::string>& window_title,
                     const std::optional<std::string>& url, int64_t started_at_ms) override;
  void end_span(int64_t span_id, int64_t ended_at_ms) override;
  int64_t record_frame(const GenFrame& frame) override;
  void end_of_day() override;
  // Commits what is pending.
  void flush();

 private:
  void ensure_transaction();

  std::unique_ptr<store::Store> store_;
  int frames_per_transaction_;
  int pending_frames_ = 0;
  bool in_transaction_ = false;
};

}  // namespace tovi::bench
