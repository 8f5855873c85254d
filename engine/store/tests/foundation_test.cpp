/*
 * Checks the lowest layers the store relies on: the BLAKE3 library gives the expected 16-byte
 * digests, the linked SQLite is at least 3.42, and the full-text index has secure-delete set to 1.
 * It also checks that a connection hands out a cached statement to only one holder at a time. Each
 * SQLite test opens a fresh store in a temporary directory and works inside with_reader, whose
 * callback returns 0.
 */
#include <blake3.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>

#include "tovi/core/invariant.h"
#include "tovi/store/store.h"
#include "tovi_test_util.h"

namespace {

// Asks for 16 output bytes, giving 32 hex characters; BLAKE3 output is extendable, so this is a
// prefix of the longer default digest.
std::string blake3_hex(const std::string& s) {
  blake3_hasher h;
  blake3_hasher_init(&h);
  blake3_hasher_update(&h, s.data(), s.size());
  uint8_t out[16];
  blake3_hasher_finalize(&h, out, sizeof out);
  std::string hex;
  // Two hex digits plus the terminating NUL that snprintf writes.
  char buf[3];
  for (uint8_t b : out) {
    std::snprintf(buf, sizeof buf, "%02x", b);
    hex += buf;
  }
  return hex;
}

TEST(Foundation, Blake3PublishedVectors) {
  EXPECT_EQ(blake3_hex(""), "af1349b9f5f9a1a6a0404dea36dcc949");
  EXPECT_EQ(blake3_hex("abc"), "6437b3ac38465133ffb63b75273a8db5");
}

TEST(Foundation, SqliteIsTheBundledBuildWithSecureDelete) {
  tovi::test::TempDir dir;
  auto store = tovi::store::Store::open(dir.path() / "tovi.sqlite");
  store->with_reader([](tovi::store::db::Connection& c) {
    auto v = c.prepare("SELECT sqlite_version()");
    v.step_row();
    int major = 0, minor = 0, patch = 0;
    // Fields the version text lacks stay 0; major is compared first, then minor, so "4.0" passes
    // and "3.41.2" fails.
    std::sscanf(v.text(0).c_str(), "%d.%d.%d", &major, &minor, &patch);
    EXPECT_TRUE(major > 3 || (major == 3 && minor >= 42)) << v.text(0);
    // FTS5 keeps its options in a shadow table named after the index with a _config suffix.
    auto cfg = c.prepare("SELECT v FROM text_lines_fts_config WHERE k = 'secure-delete'");
    cfg.step_row();
    EXPECT_EQ(cfg.int64(0), 1);
    return 0;
  });
}

}  // namespace

namespace {

// A cached handle keeps its statement marked busy until the handle is destroyed, so a second
// request for the same SQL throws instead of resetting the first cursor.
TEST(Foundation, ACachedStatementUsedTwiceAtOnceBreaksAnInvariant) {
  tovi::test::TempDir dir;
  auto store = tovi::store::Store::open(dir.path() / "tovi.sqlite");
  store->with_reader([](tovi::store::db::Connection& c) {
    {
      auto outer = c.cached("SELECT 1");
      EXPECT_THROW(c.cached("SELECT 1"), tovi::core::InvariantError);
      // The outer cursor is untouched by the refused use.
      outer.step_row();
      EXPECT_EQ(outer.int64(0), 1);
      // Moving the statement keeps it in use.
      auto moved = std::move(outer);
      EXPECT_THROW(c.cached("SELECT 1"), tovi::core::InvariantError);
    }
    // Both the moved-from handle and the moved-to handle have been destroyed at the closing brace,
    // so the statement is free again.
    auto again = c.cached("SELECT 1");
    again.step_row();
    EXPECT_EQ(again.int64(0), 1);
    return 0;
  });
}

}  // namespace
