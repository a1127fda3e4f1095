// The Firebird driver.
//
// It speaks the client's legacy ISC interface rather than the object
// interface of Firebird 3: the ISC calls are plain C functions with a status
// vector, so a handful of function pointers and two structs declared here
// cover everything, with no hand-copied virtual-method tables to keep in step
// with the client; the same calls serve the embedded engine and a server,
// and fbclient.dll exports them the same way on Windows.
//
// Transactions: begin() starts the connection's one transaction (read
// committed, record versions, waiting on locks, for at most the lock wait of
// the OpenOptions when one is given; begin while one is active is
// an error), commit() and rollback() end it, and every statement runs in it.
// Outside begin/commit each statement runs in a transaction of its own that
// is committed as soon as the statement has run, or rolled back when it
// fails: the engine's autocommit, done by the driver. A query is no
// exception: it fetches its first row, copies it out (blobs included) and
// finishes, so a result holds no cursor, lock or transaction (see
// row_snapshot.h) and stays readable beside other statements, across commit
// and rollback. Statements that would begin, commit or roll back a
// transaction behind the connection's back are refused.
//
// Round trips (see firebird_statement.h): on a server, an INSERT, UPDATE,
// DELETE or MERGE run for no row goes as one execute immediate; a query
// inside the host's transaction stays prepared until the transaction ends
// (the newest kKeptStatements of them), so the same text again costs only
// its run. They are dropped at commit and rollback: a prepared statement
// holds its tables in use, which must not outlast the host's transaction.
//
// Texts: the connection's character set is WIN1252, so the engine neither
// converts nor rejects the host's Windows-1252 bytes; they are stored and
// read back unchanged.
//
// Waits: on a server, every call that waits for the server (attaching,
// statements, commit, rollback, detaching) is bounded (network_wait.h). A
// watchdog thread of the connection ends a call that outlasts its lock
// wait plus the network wait with fb_cancel_operation(fb_cancel_abort),
// which closes the attachment's connection: the call fails with
// Kind::lost, and so does every later one until close() and open().
// Attaching is bounded by the client's ConnectionTimeout, set to the
// network wait. Without a lock wait of its own a transaction on a server
// waits for a lock at most the network wait (whole seconds).
//
// Errors: every failure the engine reports becomes a DatabaseError whose
// message is the engine's own text (see firebird_api.h); a deadlock, update
// conflict or lock conflict or timeout is DatabaseError::Kind::busy.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drivers/firebird_api.h"
#include "drivers/firebird_statement.h"
#include "drivers/firebird_target.h"
#include "drivers/watchdog.h"
#include "sql/connection.h"

namespace kovo {

class FirebirdConnection final : public Connection {
 public:
  // Loads the client library now (DatabaseError if it is missing); attaches
  // at once when `options.open_now`, else at the first statement.
  // `options.lock_wait_ms` bounds each transaction's wait for a lock.
  FirebirdConnection(FirebirdTarget target, const OpenOptions& options);
  FirebirdConnection(FirebirdTarget target, bool open_now);
  // Takes over an attachment already made (by create_firebird_database).
  FirebirdConnection(std::shared_ptr<const firebird::Api> api, FirebirdTarget target,
                     firebird::Handle attachment);
  ~FirebirdConnection() override;
  FirebirdConnection(const FirebirdConnection&) = delete;
  FirebirdConnection& operator=(const FirebirdConnection&) = delete;

  bool is_open() const override { return db_ != 0; }
  void open() override;
  // Rolls back a transaction still active, then detaches.
  void close() override;
  void execute(const std::string& sql) override;
  std::unique_ptr<Cursor> query(const std::string& sql) override;
  void begin() override;
  void commit() override;
  void rollback() override;
  bool in_transaction() const override { return tr_ != 0; }

  // The attachment's id on a server (none for the embedded engine), and
  // whether an attachment is still listed among the server's.
  std::optional<std::int64_t> session_id() const override { return attachment_id_; }
  std::optional<bool> session_running(std::int64_t id) override;
  bool end_session(std::int64_t id) override;

  // Drops the database this connection is attached to (the file is
  // deleted); the connection is closed afterwards.
  void drop_database();

 private:
  struct Kept {
    std::string text;
    std::unique_ptr<firebird::PreparedStatement> statement;
  };
  static constexpr std::size_t kKeptStatements = 16;

  // Runs `work`, a call that waits for the server, within the bound on
  // waits (at once on the embedded engine).
  template <class Work>
  auto within_wait(Work&& work) -> decltype(work());
  void check_not_given_up() const;
  void note_network_wait(std::optional<int> from_options);
  std::unique_ptr<Cursor> run(const std::string& sql, bool want_row);
  std::unique_ptr<Cursor> run_unbounded(const std::string& sql, bool want_row);
  void let_transaction_go();
  std::unique_ptr<Cursor> run_in(firebird::Handle& tr, const std::string& sql, bool want_row);
  std::unique_ptr<Cursor> kept_query(const std::string& sql);
  void forget_prepared();
  void note_attachment_id();
  // A snapshot, for the host's transactions and for a statement outside
  // them alike (see the definition).
  // `reserving`: with the tables the host's transactions reserve.
  firebird::Handle start_transaction(bool reserving);

  std::shared_ptr<const firebird::Api> api_;
  FirebirdTarget target_;
  firebird::Handle db_ = 0;
  firebird::Handle tr_ = 0;  // the host's transaction; 0 outside begin/commit
  std::optional<std::int64_t> attachment_id_;  // kept after the attachment is lost
  bool lost_transaction_ = false;  // the last commit's answer was lost with the connection
  std::optional<int> lock_wait_ms_;  // unset: wait until the lock is freed (embedded only)
  int network_wait_ms_ = 0;
  bool given_up_ = false;  // the server went silent; the attachment's connection was closed
  Watchdog watchdog_;
  std::vector<std::string> reserved_tables_;
  std::vector<Kept> prepared_;  // queries of the host's transaction, newest last
};

}  // namespace kovo
