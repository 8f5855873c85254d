/*
 * Sets up read tests with a store and one segment made at construction, whose id frames use by
 * default. Helpers fill in the fields tests rarely vary, and they write through the store's own
 * insert_frame, begin_span and end_span calls, so rows look exactly as the store writes them.
 */
#pragma once
// A store with one segment and short ways to add frames (through the frame writer) and spans.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "store_test_util.h"
#include "tovi/store/store.h"

namespace tovi::store::storetest {

// A recognized line at the origin, 100 by 20, unless the caller passes other values.
inline NewLine line(std::string text, uint16_t x = 0, uint16_t y = 0, uint16_t w = 100,
                    uint16_t h = 20, uint8_t source = kSourceRecognition) {
  return NewLine{std::move(text), x, y, w, h, source};
}

class ReadsFixture : public ::testing::Test, public StoreFixture {
 protected:
  // Base classes are built before members, so store() is ready when store_ takes its address and
  // the segment is added.
  ReadsFixture() : store_(&store()) { segment_ = add_segment("segments/a.mp4", 0); }

  int64_t add_segment(const std::optional<std::string>& path, int64_t started_at,
                      int64_t tier = 0) {
    return store_->with_writer([&](db::Connection& c) {
      auto st = c.prepare(
          "INSERT INTO segments (path, started_at, width, height, tier) VALUES (?1, ?2, 1920, "
          "1080, ?3)");
      // The path is optional, so a segment can be stored with a null path. Width and height are
      // always 1920 by 1080.
      st.bind(1, path).bind(2, started_at).bind(3, tier).run();
      return c.last_insert_rowid();
    });
  }

  // A frame of `bundle_id` (named "Name of <bundle_id>") with url and pts derived from its time.
  int64_t add_frame(int64_t captured_at, const std::string& bundle_id,
                    const std::optional<std::string>& title, std::vector<NewLine> lines,
                    int64_t segment_id = 0) {
    NewFrame f;
    f.captured_at = captured_at;
    f.segment_id = segment_id ? segment_id : segment_;
    // A segment_id of 0 picks the fixture's segment. For example, captured_at 3000 gives pts_ms
    // 1500 and a url ending in /3000.
    f.pts_ms = captured_at / 2;
    f.bundle_id = bundle_id;
    f.app_name = "Name of " + bundle_id;
    f.window_title = title;
    f.url = "https://example.org/" + std::to_string(captured_at);
    f.change_ratio = 0.25f;
    f.lines = std::move(lines);
    return store_->insert_frame(f);
  }

  int64_t add_span(const std::string& bundle_id, const std::optional<std::string>& title,
                   int64_t started_at, std::optional<int64_t> ended_at) {
    const int64_t id =
        store_->begin_span(bundle_id, "Name of " + bundle_id, title, std::nullopt, started_at);
    // Without ended_at the span is left open.
    if (ended_at) store_->end_span(id, *ended_at);
    return id;
  }

  Store* store_;
  int64_t segment_ = 0;
};

}  // namespace tovi::store::storetest
