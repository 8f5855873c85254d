/*
 * Builds each StoreError kind with its message, prefixing the caller's detail with a fixed phrase
 * per kind. Only the sqlite kind keeps a numeric code. from() turns an SQLite result code into an
 * error, mapping any read-only code to the dedicated read_only kind.
 */
#include "tovi/store/error.h"

#include <sqlite3.h>

namespace tovi::store {

StoreError StoreError::sqlite(const std::string& description, int code) {
  // The code is stored as given, so extended result codes survive for callers that inspect it.
  StoreError e(Kind::Sqlite, "sqlite: " + description);
  e.code_ = code;
  return e;
}
StoreError StoreError::create_directory(const std::string& dir, const std::string& system_error) {
  return {Kind::CreateDirectory, "cannot create directory " + dir + ": " + system_error};
}
StoreError StoreError::open_database(const std::string& path, const std::string& db_error) {
  return {Kind::OpenDatabase, "cannot open database " + path + ": " + db_error};
}
StoreError StoreError::not_found(const std::string& kind, int64_t id) {
  return {Kind::NotFound, "no " + kind + " with id " + std::to_string(id)};
}
StoreError StoreError::read_only() { return {Kind::ReadOnly, "store is read-only"}; }
StoreError StoreError::lock_poisoned() { return {Kind::LockPoisoned, "store lock poisoned"}; }
StoreError StoreError::checkpoint_busy() {
  return {Kind::CheckpointBusy, "wal checkpoint is busy: a reader still holds a snapshot"};
}
StoreError StoreError::invalid_layout(const std::string& detail) {
  return {Kind::InvalidLayout, "invalid frame layout: " + detail};
}
StoreError StoreError::from(int code, const std::string& description) {
  // SQLite extended result codes keep their primary code in the low byte, so every read-only
  // variant lands here rather than in the generic sqlite kind.
  if ((code & 0xff) == SQLITE_READONLY) return read_only();
  return sqlite(description, code);
}

}  // namespace tovi::store
