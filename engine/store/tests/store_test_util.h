#pragma once
// Helpers shared by the store's test suites.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tovi/store/db.h"
#include "tovi/store/error.h"
#include "tovi/store/layout.h"
#include "tovi/store/store.h"
#include "tovi_test_util.h"

namespace tovi::store::storetest {

// Bytes from a hex text such as "01 03 B2 09"; spaces are ignored.
inline std::vector<uint8_t> hex(const std::string& text) {
  std::vector<uint8_t> out;
  std::string digits;
  for (char ch : text) {
    if (ch == ' ') continue;
    digits.push_back(ch);
    if (digits.size() == 2) {
      out.push_back(static_cast<uint8_t>(std::stoul(digits, nullptr, 16)));
      digits.clear();
    }
  }
  return out;
}

// The StoreError that `f` throws; a test failure when it throws none.
template <class F>
StoreError store_error(F&& f) {
  try {
    f();
  } catch (const StoreError& e) {
    return e;
  }
  ADD_FAILURE() << "expected a StoreError";
  return StoreError(StoreError::Kind::Sqlite, "(no error)");
}

// One integer from a query that returns one row.
inline int64_t scalar(db::Connection& c, const std::string& sql) {
  auto st = c.prepare(sql);
  st.step_row();
  return st.int64(0);
}

// The decoded frame_text layout of a frame; nothing when it has no row.
inline std::optional<std::vector<Placement>> stored_layout(db::Connection& c, int64_t frame_id) {
  auto st = c.prepare("SELECT layout FROM frame_text WHERE frame_id = ?1");
  st.bind(1, frame_id);
  if (!st.step()) return std::nullopt;
  return layout::decode(st.blob(0));
}

// A store in a fresh temporary folder.
class StoreFixture {
 public:
  StoreFixture() : store_(Store::open(path())) {}
  std::filesystem::path path() const { return dir_.path() / "tovi.sqlite"; }
  Store& store() { return *store_; }

  // Runs SQL on the writer connection.
  void exec(const std::string& sql) {
    store_->with_writer([&](db::Connection& c) { c.exec(sql); });
  }
  int64_t count(const std::string& sql) {
    return store_->with_writer([&](db::Connection& c) { return scalar(c, sql); });
  }
  // A segment row for frames to point at.
  int64_t add_segment() {
    return store_->with_writer([](db::Connection& c) {
      c.exec(
          "INSERT INTO segments (path, started_at, width, height) VALUES ('segments/a.mp4', 0, "
          "1920, 1080)");
      return c.last_insert_rowid();
    });
  }
  // A bare frame row (no application, no text) in `segment_id`.
  int64_t add_frame_row(int64_t segment_id, int64_t captured_at) {
    return store_->with_writer([&](db::Connection& c) {
      auto st = c.prepare(
          "INSERT INTO frames (captured_at, segment_id, pts_ms, change_ratio) VALUES (?1, ?2, 0, "
          "0.5)");
      st.bind(1, captured_at).bind(2, segment_id);
      st.run();
      return c.last_insert_rowid();
    });
  }

 private:
  tovi::test::TempDir dir_;
  std::unique_ptr<Store> store_;
};

}  // namespace tovi::store::storetest
