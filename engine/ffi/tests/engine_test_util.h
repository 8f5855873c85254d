#pragma once
// Helpers for facade tests: error expectations and raw reads of the engine's database.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "tovi/ffi/engine.h"

namespace tovi::ffi {

// The engine's store, for tests that arrange or inspect the database directly.
struct EngineTesting {
  static store::Store& store(Engine& engine) { return *engine.store_; }
};

}  // namespace tovi::ffi

namespace tovi::ffi::test {

inline void expect_error(const std::function<void()>& f, ToviError::Kind kind,
                         const std::string& message) {
  try {
    f();
    ADD_FAILURE() << "expected " << ToviError::kind_name(kind) << " \"" << message << "\"";
  } catch (const ToviError& e) {
    EXPECT_EQ(e.kind(), kind) << e.message();
    EXPECT_EQ(e.message(), message);
  }
}

inline std::optional<int64_t> query_int(Engine& engine, const std::string& sql) {
  return EngineTesting::store(engine).with_reader(
      [&](store::db::Connection& c) -> std::optional<int64_t> {
        auto st = c.prepare(sql);
        if (!st.step()) return std::nullopt;
        return st.opt_int64(0);
      });
}

inline std::optional<std::string> query_text(Engine& engine, const std::string& sql) {
  return EngineTesting::store(engine).with_reader(
      [&](store::db::Connection& c) -> std::optional<std::string> {
        auto st = c.prepare(sql);
        if (!st.step()) return std::nullopt;
        return st.opt_text(0);
      });
}

inline void write_file(const std::filesystem::path& p, size_t bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
}

}  // namespace tovi::ffi::test
