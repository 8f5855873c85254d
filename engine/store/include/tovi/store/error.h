#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

namespace tovi::store {

// The storage layer's one error type. Every store operation reports failures by throwing it.
class StoreError : public std::runtime_error {
 public:
  enum class Kind {
    Sqlite,
    CreateDirectory,
    OpenDatabase,
    NotFound,
    ReadOnly,
    LockPoisoned,
    CheckpointBusy,
    InvalidLayout,
  };

  StoreError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}

  Kind kind() const noexcept { return kind_; }

  // "sqlite: {}"; `code` is the extended result code (0 when not from the library).
  static StoreError sqlite(const std::string& description, int code = 0);
  static StoreError create_directory(const std::string& dir, const std::string& system_error);
  static StoreError open_database(const std::string& path, const std::string& db_error);
  static StoreError not_found(const std::string& kind, int64_t id);
  static StoreError read_only();
  static StoreError lock_poisoned();
  static StoreError checkpoint_busy();
  static StoreError invalid_layout(const std::string& detail);
  // A database library failure: SQLITE_READONLY becomes ReadOnly, everything else Sqlite.
  static StoreError from(int code, const std::string& description);

  // The SQLite extended result code for Sqlite failures (0 otherwise).
  int sqlite_code() const noexcept { return code_; }

 private:
  Kind kind_;
  int code_ = 0;
};

}  // namespace tovi::store
