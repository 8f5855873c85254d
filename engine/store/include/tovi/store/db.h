#pragma once
// Thin RAII layer over the SQLite C API: connections with a prepared-statement cache,
// statements with typed binds and column reads, and a transaction guard. Every failure is
// thrown as StoreError (see StoreError::from).
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tovi/store/error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tovi::store::db {

class Connection;

// A prepared statement. Owned statements finalize on destruction; cached ones (from
// Connection::cached) are reset and their bindings cleared instead, so they can be reused. A
// cached statement is in use from Connection::cached until its Statement goes; asking for the
// same text again meanwhile breaks an invariant (it would reset the outer cursor).
class Statement {
 public:
  Statement() = default;
  Statement(Statement&& o) noexcept;
  Statement& operator=(Statement&& o) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Binds are 1-based, as in SQL's ?N.
  Statement& bind(int index, int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<int64_t>(value)); }
  Statement& bind(int index, double value);
  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, const std::string& text) {
    return bind(index, std::string_view(text));
  }
  Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Statement& bind_blob(int index, std::span<const uint8_t> bytes);
  Statement& bind_null(int index);
  Statement& bind(int index, const std::optional<int64_t>& value);
  Statement& bind(int index, const std::optional<std::string>& value);

  // Steps once: true when a row is available, false when done.
  bool step();
  // Steps until done, ignoring rows.
  void run();
  // Steps once and requires a row ("query returned no rows" otherwise).
  void step_row();

  bool is_null(int col) const;
  int64_t int64(int col) const;
  double real(int col) const;
  std::string text(int col) const;
  std::optional<std::string> opt_text(int col) const;
  std::optional<int64_t> opt_int64(int col) const;
  std::vector<uint8_t> blob(int col) const;
  int column_count() const;

  void reset();
  sqlite3_stmt* raw() const { return stmt_; }

 private:
  friend class Connection;
  Statement(sqlite3_stmt* stmt, sqlite3* db, bool* in_use)
      : stmt_(stmt), db_(db), in_use_(in_use) {}
  void check(int rc) const;
  void release() noexcept;

  sqlite3_stmt* stmt_ = nullptr;
  sqlite3* db_ = nullptr;
  bool* in_use_ = nullptr;  // the cache entry's flag; null for an owned statement
};

class Connection {
 public:
  // Opens read-write, create, URI names, no per-connection mutex. Failure: OpenDatabase.
  static Connection open(const std::string& path);

  Connection() = default;
  Connection(Connection&& o) noexcept;
  Connection& operator=(Connection&& o) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  explicit operator bool() const { return db_ != nullptr; }

  // Runs a batch of statements.
  void exec(std::string_view sql);
  // A statement from this connection's cache (compiled on first use). InvariantError when a
  // statement of the same text is still in use.
  Statement cached(const std::string& sql);
  // A statement compiled for one use.
  Statement prepare(std::string_view sql);

  int64_t last_insert_rowid() const;
  int64_t changes() const;
  bool in_transaction() const;
  void set_busy_timeout(int ms);
  // Sets "PRAGMA name = value".
  void pragma(std::string_view name, std::string_view value);

  // Throws the StoreError for result code `rc` with this connection's message.
  [[noreturn]] void fail(int rc) const;

  sqlite3* raw() const { return db_; }
  void close() noexcept;

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
  struct Cached {
    sqlite3_stmt* stmt = nullptr;
    bool in_use = false;
  };
  // Node-based, so a Statement's pointer to its entry's flag survives rehashing and moves.
  std::unordered_map<std::string, Cached> cache_;
};

// Begins a deferred transaction; rolls back on destruction unless committed.
class Transaction {
 public:
  explicit Transaction(Connection& c);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();
  void commit();

 private:
  Connection& c_;
  bool done_ = false;
};

}  // namespace tovi::store::db
