#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::sync {

class DatabaseError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

using Blob = std::vector<std::uint8_t>;

// One prepared statement: bind with bind(), step through rows with next(), read columns.
class Statement {
public:
  Statement(sqlite3* db, std::string_view sql);
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, std::int64_t number);
  Statement& bind(int index, const Blob& blob);

  // Makes the statement ready to run again with new bindings.
  void reset();
  // Steps once; true while there is a row to read.
  bool next();
  // Steps to the end (for statements that return no rows).
  void run();

  std::string text(int column) const;
  std::int64_t integer(int column) const;
  Blob blob(int column) const;

private:
  sqlite3* m_db;
  sqlite3_stmt* m_statement = nullptr;
};

// One SQLite file in WAL mode, with foreign keys enforced.
class Database {
public:
  explicit Database(const std::string& path);
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  Statement prepare(std::string_view sql) { return Statement(m_db, sql); }
  void execute(std::string_view sql);
  // Rows changed by the last statement.
  int changes() const { return sqlite3_changes(m_db); }

private:
  sqlite3* m_db = nullptr;
};

// Commits at commit(); rolls back when it goes without.
class Transaction {
public:
  explicit Transaction(Database& db);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();
  void commit();

private:
  Database& m_db;
  bool m_done = false;
};

// While it lives, commits wait until their data is on disk (synchronous = FULL), not only in the
// write-ahead log; a power cut then loses none of them.
class Durably {
public:
  explicit Durably(Database& db);
  Durably(const Durably&) = delete;
  Durably& operator=(const Durably&) = delete;
  ~Durably();

private:
  Database& m_db;
};

} // namespace vesk::sync
