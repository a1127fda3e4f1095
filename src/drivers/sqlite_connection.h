// The SQLite driver.
//
// Statements run in autocommit mode unless the host opened a transaction
// with begin(), which issues BEGIN IMMEDIATE: the write lock is taken at
// once, so a second writer fails with "database is locked" after the busy
// timeout instead of deadlocking halfway through its statements.
//
// Errors: SQLITE_BUSY and SQLITE_LOCKED are DatabaseError::Kind::busy.
//
// Results are row snapshots (see row_snapshot.h): a query copies its first
// row and finishes or resets its statement before returning, so open
// results never keep a read lock that would hold up a commit on this or
// another connection.
//
// Inside the host's transaction a query stays prepared until the
// transaction ends (the newest kKeptStatements of them), so the same text
// again costs only its run: a registration reads the same settings once per
// item. They are finalized at commit, rollback and close.
//
// Texts go in and come out as the bytes they are (the library's texts are
// Windows-1252, not UTF-8): SQLite stores a TEXT value without validating
// it, and it is read back with its byte count.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "drivers/sqlite_api.h"
#include "sql/connection.h"

namespace kovo {

class SqliteConnection final : public Connection {
 public:
  // How long a statement waits for another connection's lock by default.
  static constexpr int kBusyTimeoutMs = 5000;

  // Loads the SQLite library now (DatabaseError if it is missing); opens
  // the database at once when `options.open_now`, else at the first
  // statement. `options.lock_wait_ms` replaces the default busy timeout.
  SqliteConnection(std::string path, const OpenOptions& options);
  SqliteConnection(std::string path, bool open_now);
  ~SqliteConnection() override;

  bool is_open() const override { return db_ != nullptr; }
  void open() override;
  void close() override;
  void execute(const std::string& sql) override;
  std::unique_ptr<Cursor> query(const std::string& sql) override;
  void begin() override;
  void commit() override;
  void rollback() override;
  bool in_transaction() const override;

  // Changes the wait for other connections' locks, now and after reopening.
  void set_busy_timeout(int milliseconds);

 private:
  class Statement;
  struct Kept {
    std::string text;
    sqlite::Stmt* stmt;
  };
  static constexpr std::size_t kKeptStatements = 16;

  Statement prepare(const std::string& sql);
  // Steps `stmt` once and copies the row it gives; the statement is left
  // as it is (the caller finishes or resets it). Throws DatabaseError.
  std::unique_ptr<Cursor> first_row(sqlite::Stmt* stmt);
  std::unique_ptr<Cursor> kept_query(const std::string& sql);
  void forget_kept();
  [[noreturn]] void fail() const;

  std::shared_ptr<const sqlite::Api> api_;
  std::string path_;
  sqlite::Db* db_ = nullptr;
  bool create_missing_;
  int busy_timeout_ms_;
  std::vector<Kept> kept_;  // queries of the host's transaction, newest last
};

}  // namespace kovo
