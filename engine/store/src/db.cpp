/*
 * Wraps SQLite connections, statements and transactions in owning handles that throw StoreError on
 * failure. A Connection keeps persistent prepared statements keyed by their SQL text. cached()
 * lends one out as a Statement that points at the entry's in_use flag, and releasing that
 * Statement resets it for reuse instead of finalizing it. prepare() gives one-off statements that
 * are finalized on release. A Transaction begins when constructed and rolls back when destroyed
 * unless commit succeeded.
 */
#include "tovi/store/db.h"

#include <sqlite3.h>

#include <utility>

#include "tovi/core/invariant.h"

namespace tovi::store::db {

namespace {
// Without a connection, both the message and the code come from rc alone. Example: rc SQLITE_BUSY
// (5) with extended code SQLITE_BUSY_SNAPSHOT (517) share the low byte, so 517 is kept.
[[noreturn]] void throw_rc(sqlite3* db, int rc) {
  const char* msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  int code = db ? sqlite3_extended_errcode(db) : rc;
  if ((rc & 0xff) != (code & 0xff)) code = rc;  // errmsg belongs to another call
  throw StoreError::from(code, msg ? msg : sqlite3_errstr(rc));
}
}  // namespace

// ---- Statement ----

Statement::Statement(Statement&& o) noexcept
    : stmt_(std::exchange(o.stmt_, nullptr)),
      db_(o.db_),
      in_use_(std::exchange(o.in_use_, nullptr)) {}

// The current statement is released first: a cached one goes back to its cache and a prepared one
// is finalized.
Statement& Statement::operator=(Statement&& o) noexcept {
  if (this != &o) {
    release();
    stmt_ = std::exchange(o.stmt_, nullptr);
    db_ = o.db_;
    in_use_ = std::exchange(o.in_use_, nullptr);
  }
  return *this;
}

Statement::~Statement() { release(); }

// A statement with in_use_ set came from the cache, so it is reset, its bindings are cleared and
// its flag is lowered for the next cached() call. A prepared one is finalized. A moved-from handle
// has no statement and does nothing.
void Statement::release() noexcept {
  if (!stmt_) return;
  if (in_use_) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    *in_use_ = false;
    in_use_ = nullptr;
  } else {
    sqlite3_finalize(stmt_);
  }
  stmt_ = nullptr;
}

void Statement::check(int rc) const {
  if (rc != SQLITE_OK) throw_rc(db_, rc);
}

Statement& Statement::bind(int index, int64_t value) {
  check(sqlite3_bind_int64(stmt_, index, value));
  return *this;
}
Statement& Statement::bind(int index, double value) {
  check(sqlite3_bind_double(stmt_, index, value));
  return *this;
}
// An empty view may carry a null pointer, which would bind SQL NULL, so "" is passed to get empty
// text. SQLITE_TRANSIENT makes SQLite copy the bytes, so the view need not outlive the call.
Statement& Statement::bind(int index, std::string_view text) {
  check(sqlite3_bind_text64(stmt_, index, text.data() ? text.data() : "", text.size(),
                            SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}
Statement& Statement::bind_blob(int index, std::span<const uint8_t> bytes) {
  // The same applies here: an empty span binds a zero-length blob rather than NULL.
  static const uint8_t empty = 0;
  check(sqlite3_bind_blob64(stmt_, index, bytes.empty() ? &empty : bytes.data(), bytes.size(),
                            SQLITE_TRANSIENT));
  return *this;
}
Statement& Statement::bind_null(int index) {
  check(sqlite3_bind_null(stmt_, index));
  return *this;
}
Statement& Statement::bind(int index, const std::optional<int64_t>& value) {
  return value ? bind(index, *value) : bind_null(index);
}
Statement& Statement::bind(int index, const std::optional<std::string>& value) {
  return value ? bind(index, std::string_view(*value)) : bind_null(index);
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // The statement is reset before throwing so that a later step starts over rather than continuing
  // a failed run.
  sqlite3_reset(stmt_);
  throw_rc(db_, rc);
}

void Statement::run() {
  while (step()) {
  }
}

// For queries that must yield a row; on success the statement stays on that first row.
void Statement::step_row() {
  if (!step()) throw StoreError::sqlite("query returned no rows");
}

bool Statement::is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
int64_t Statement::int64(int col) const { return sqlite3_column_int64(stmt_, col); }
double Statement::real(int col) const { return sqlite3_column_double(stmt_, col); }
std::string Statement::text(int col) const {
  auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  // The length is read after the text pointer, so the byte count matches the UTF-8 form just
  // fetched and embedded NUL bytes are kept.
  int n = sqlite3_column_bytes(stmt_, col);
  return p ? std::string(p, static_cast<size_t>(n)) : std::string();
}
std::optional<std::string> Statement::opt_text(int col) const {
  if (is_null(col)) return std::nullopt;
  return text(col);
}
std::optional<int64_t> Statement::opt_int64(int col) const {
  if (is_null(col)) return std::nullopt;
  return int64(col);
}
std::vector<uint8_t> Statement::blob(int col) const {
  auto p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, col));
  int n = sqlite3_column_bytes(stmt_, col);
  return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
}
int Statement::column_count() const { return sqlite3_column_count(stmt_); }

void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

// ---- Connection ----

Connection Connection::open(const std::string& path) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(
      path.c_str(), &db,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    throw StoreError::open_database(path, msg);
  }
  // With this on, throw_rc can report codes such as SQLITE_BUSY_SNAPSHOT instead of only
  // SQLITE_BUSY.
  sqlite3_extended_result_codes(db, 1);
  // Plans must not depend on bound values: otherwise SQLite marks such statements to be
  // recompiled whenever their bindings change or are cleared, and every cached statement's
  // bindings are cleared after each use (see Statement::release).
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_QPSG, 1, nullptr);
  return Connection(db);
}

Connection::Connection(Connection&& o) noexcept
    : db_(std::exchange(o.db_, nullptr)), cache_(std::move(o.cache_)) {
  // The moved-from cache is emptied so that its destructor finalizes none of the statements now
  // owned here.
  o.cache_.clear();
}

Connection& Connection::operator=(Connection&& o) noexcept {
  if (this != &o) {
    close();
    db_ = std::exchange(o.db_, nullptr);
    cache_ = std::move(o.cache_);
    o.cache_.clear();
  }
  return *this;
}

Connection::~Connection() { close(); }

void Connection::close() noexcept {
  // Every cached statement is finalized before the close, since sqlite3_close_v2 defers closing
  // while statements remain.
  for (auto& [sql, entry] : cache_) sqlite3_finalize(entry.stmt);
  cache_.clear();
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

void Connection::fail(int rc) const { throw_rc(db_, rc); }

void Connection::exec(std::string_view sql) {
  std::string s(sql);
  char* err = nullptr;
  // sqlite3_exec needs a NUL-terminated string, hence the copy above. Its error message is freed
  // with sqlite3_free before the throw.
  int rc = sqlite3_exec(db_, s.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    throw StoreError::from(sqlite3_extended_errcode(db_), msg);
  }
}

Statement Connection::cached(const std::string& sql) {
  auto it = cache_.find(sql);
  if (it == cache_.end()) {
    sqlite3_stmt* stmt = nullptr;
    // On first use the statement is prepared as persistent and stored; later calls reuse it. The
    // invariant below keeps two live handles off one statement.
    int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) fail(rc);
    it = cache_.emplace(sql, Cached{stmt, false}).first;
  }
  TOVI_INVARIANT(!it->second.in_use, "a cached statement is used again before its first use ends");
  it->second.in_use = true;
  return Statement(it->second.stmt, db_, &it->second.in_use);
}

Statement Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) fail(rc);
  // A null in_use pointer marks the statement as owned, so release finalizes it.
  return Statement(stmt, db_, nullptr);
}

int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }
int64_t Connection::changes() const { return sqlite3_changes64(db_); }
// Autocommit is off exactly while a transaction is open.
bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }
void Connection::set_busy_timeout(int ms) {
  int rc = sqlite3_busy_timeout(db_, ms);
  if (rc != SQLITE_OK) fail(rc);
}
void Connection::pragma(std::string_view name, std::string_view value) {
  std::string sql = "PRAGMA ";
  // The value goes into the SQL text as given, so callers pass it already formatted, as in "ON" or
  // "-65536".
  sql.append(name).append(" = ").append(value);
  auto st = prepare(sql);
  st.run();
}

// ---- Transaction ----

Transaction::Transaction(Connection& c) : c_(c) { c_.exec("BEGIN"); }

Transaction::~Transaction() {
  // The rollback runs only when commit was not reached and SQLite still has a transaction open.
  // Its result is ignored because a destructor cannot throw.
  if (!done_ && c_.in_transaction()) {
    sqlite3_exec(c_.raw(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

void Transaction::commit() {
  c_.exec("COMMIT");
  // This is set only after COMMIT succeeded, so a failed commit still leaves the destructor to
  // roll back.
  done_ = true;
}

}  // namespace tovi::store::db
