/*
 * Wraps SQLite's connection and statements in objects that free them when destroyed, and turns
 * failures to open, prepare, step or execute into DatabaseError. A Statement borrows its
 * Database's connection and must be destroyed first, since sqlite3_close refuses to close while
 * statements remain. Transaction and Durably are scope guards that run their SQL through a
 * Database they don't own.
 */
#include "server/sqlite_db.h"

namespace vesk::sync {
namespace {

[[noreturn]] void fail(sqlite3* db, const std::string& what) {
  throw DatabaseError(what + ": " + sqlite3_errmsg(db));
}

} // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : m_db(db) {
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_statement, nullptr) !=
      SQLITE_OK) {
    fail(db, "preparing a statement");
  }
}

Statement::~Statement() { sqlite3_finalize(m_statement); }

Statement& Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string may be gone by the time
  // the statement runs.
  sqlite3_bind_text(m_statement, index, text.data(), static_cast<int>(text.size()),
                    SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::bind(int index, std::int64_t number) {
  sqlite3_bind_int64(m_statement, index, number);
  return *this;
}

Statement& Statement::bind(int index, const Blob& blob) {
  sqlite3_bind_blob(m_statement, index, blob.data(), static_cast<int>(blob.size()),
                    SQLITE_TRANSIENT);
  return *this;
}

void Statement::reset() {
  sqlite3_reset(m_statement);
  // sqlite3_reset alone keeps the old bindings; cleared, a parameter not bound again is NULL
  // instead of the last run's value.
  sqlite3_clear_bindings(m_statement);
}

bool Statement::next() {
  const int result = sqlite3_step(m_statement);
  if (result == SQLITE_ROW) return true;
  if (result == SQLITE_DONE) return false;
  fail(m_db, "running a statement");
}

void Statement::run() {
  while (next()) {
  }
}

std::string Statement::text(int column) const {
  // The text is fetched before its size, because this call may convert the value and change its
  // length. NULL reads as an empty string.
  const auto* data = sqlite3_column_text(m_statement, column);
  return data ? std::string(reinterpret_cast<const char*>(data),
                            static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column)))
              : std::string();
}

std::int64_t Statement::integer(int column) const {
  return sqlite3_column_int64(m_statement, column);
}

Blob Statement::blob(int column) const {
  const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(m_statement, column));
  return data ? Blob(data, data + sqlite3_column_bytes(m_statement, column)) : Blob();
}

Database::Database(const std::string& path) {
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
    // A failed open can still leave a handle. Its message is copied before the close frees it, and
    // the close is done here because the destructor doesn't run when a constructor throws.
    const std::string reason = m_db ? sqlite3_errmsg(m_db) : "out of memory";
    sqlite3_close(m_db);
    m_db = nullptr;
    throw DatabaseError(reason);
  }
  // Set first, so the statements below also wait up to 5 seconds for a lock.
  sqlite3_busy_timeout(m_db, 5000);
  execute("PRAGMA journal_mode = WAL");
  execute("PRAGMA synchronous = NORMAL");
  execute("PRAGMA foreign_keys = ON");
}

Database::~Database() { sqlite3_close(m_db); }

void Database::execute(std::string_view sql) {
  char* error = nullptr;
  // sqlite3_exec needs a terminating zero, which a string_view may lack.
  if (sqlite3_exec(m_db, std::string(sql).c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string reason = error ? error : sqlite3_errmsg(m_db);
    sqlite3_free(error);
    throw DatabaseError(reason);
  }
}

// IMMEDIATE takes the write lock now, so a transaction that reads first can't fail later when it
// turns to writing.
Transaction::Transaction(Database& db) : m_db(db) { m_db.execute("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  if (!m_done) {
    try {
      m_db.execute("ROLLBACK");
    } catch (const DatabaseError&) {
      // Nothing more can be done; the connection rolls back on its own when it closes.
    }
  }
}

void Transaction::commit() {
  m_db.execute("COMMIT");
  // Reached only if COMMIT succeeded; after a failure the destructor still rolls back.
  m_done = true;
}

// SQLite doesn't allow this change inside a transaction, so make a Durably before the Transaction
// it covers and let it outlive it.
Durably::Durably(Database& db) : m_db(db) { m_db.execute("PRAGMA synchronous = FULL"); }

Durably::~Durably() {
  try {
    m_db.execute("PRAGMA synchronous = NORMAL");
  } catch (const DatabaseError&) { // stays FULL: slower, never less safe
  }
}

} // namespace vesk::sync
