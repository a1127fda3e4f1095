// The driver interface: what the statement runner needs of a database
// connection, and what a host needs to own its transaction.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sql/column_name.h"
#include "sql/database_error.h"
#include "sql/value.h"

namespace kovo {

// The result of a query, positioned on its first row (or on no row). Only
// that row is ever read. Must stay valid while other statements run on the
// same connection (a call keeps two results open beside an insert).
class Cursor {
 public:
  virtual ~Cursor() = default;
  virtual bool has_row() const = 0;
  virtual int column_count() const = 0;
  virtual std::string column_name(int index) const = 0;  // as the engine names it
  virtual Value column_value(int index) const = 0;       // of the first row

  // The index of the first column named `name` (same_column_name), or -1.
  // The default asks column_name() for each column; a cursor that keeps its
  // names answers without copying them.
  virtual int find_column(std::string_view name) const {
    const int count = column_count();
    for (int i = 0; i < count; ++i) {
      if (same_column_name(column_name(i), name)) return i;
    }
    return -1;
  }
};

// Every method reports failure by throwing DatabaseError with the engine's
// own message.
class Connection {
 public:
  virtual ~Connection() = default;

  virtual bool is_open() const = 0;
  // Opens a closed connection with its own settings; does nothing if open.
  virtual void open() = 0;
  virtual void close() = 0;

  // Runs a statement that returns no rows (prepared, then run).
  virtual void execute(const std::string& sql) = 0;
  // Runs a query and returns its result positioned on the first row.
  virtual std::unique_ptr<Cursor> query(const std::string& sql) = 0;

  // The host's transaction. Outside begin/commit every statement commits
  // on its own. The operations never call these.
  virtual void begin() = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;
  virtual bool in_transaction() const = 0;

  // A database error ended a call of the library on this connection, after
  // every statement of the call: `message` is the one its error report
  // shows, whether an engine or the library raised it, and `kind` whether
  // it came from other connections' work at the same moment (busy). A
  // wrapper that tells its caller why a call failed keeps them; the others
  // pass them on.
  virtual void call_failed(std::string_view message, DatabaseError::Kind kind) {
    (void)message;
    (void)kind;
  }

  // A call of the library named `call` ended on this connection, after
  // every statement of the call (and after call_failed when it failed):
  // `failed`, and then `kind`, its outcome.
  virtual void call_ended(std::string_view call, bool failed, DatabaseError::Kind kind) {
    (void)call;
    (void)failed;
    (void)kind;
  }
  // This session's id on the server (PostgreSQL's backend process id),
  // kept after the connection is lost; none where the engine does not say.
  virtual std::optional<std::int64_t> session_id() const { return std::nullopt; }
  // Whether the session `id` still runs on the server, asked through this
  // connection; none where the engine does not say. Once a session whose
  // commit's answer was lost has ended, its transaction can no longer
  // commit: what is stored then is final.
  virtual std::optional<bool> session_running(std::int64_t id) {
    (void)id;
    return std::nullopt;
  }
  // Asks the server to end the session `id`, one of this user's that this
  // side has given up (its network went silent): its transaction ends
  // uncommitted unless it had committed, and its locks go. False where the
  // engine cannot be asked or refused.
  virtual bool end_session(std::int64_t id) {
    (void)id;
    return false;
  }
};

// Wraps another connection and forwards everything to it; tracing, recording
// and fault-injecting connections override what they watch.
class ForwardingConnection : public Connection {
 public:
  explicit ForwardingConnection(Connection& inner) : inner_(inner) {}
  bool is_open() const override { return inner_.is_open(); }
  void open() override { inner_.open(); }
  void close() override { inner_.close(); }
  void execute(const std::string& sql) override { inner_.execute(sql); }
  std::unique_ptr<Cursor> query(const std::string& sql) override { return inner_.query(sql); }
  void begin() override { inner_.begin(); }
  void commit() override { inner_.commit(); }
  void rollback() override { inner_.rollback(); }
  bool in_transaction() const override { return inner_.in_transaction(); }
  void call_failed(std::string_view message, DatabaseError::Kind kind) override {
    inner_.call_failed(message, kind);
  }
  void call_ended(std::string_view call, bool failed, DatabaseError::Kind kind) override {
    inner_.call_ended(call, failed, kind);
  }
  std::optional<std::int64_t> session_id() const override { return inner_.session_id(); }
  std::optional<bool> session_running(std::int64_t id) override { return inner_.session_running(id); }
  bool end_session(std::int64_t id) override { return inner_.end_session(id); }

 protected:
  Connection& inner() { return inner_; }

 private:
  Connection& inner_;
};

struct OpenOptions {
  bool open_now = true;  // false: created closed, opened by its first statement
  // false: a file database that does not exist is an error rather than
  // created empty (SQLite; a Firebird attachment never creates).
  bool create_missing = true;
  // How long a statement waits for a lock held by another connection
  // before it fails with a busy DatabaseError: SQLite's busy timeout,
  // Firebird's lock timeout (whole seconds, rounded up; 0 fails at once).
  // Unset: the driver's default (SQLite 5 s; Firebird waits until the lock
  // is freed).
  std::optional<int> lock_wait_ms = std::nullopt;
  // How long a connection to a server waits for the server's answer to a
  // statement, a commit or a rollback beyond the statement's own lock
  // wait, and for a connection to be made, before it gives the connection
  // up as lost (see drivers/network_wait.h). Unset: the target's
  // "network_wait" parameter, else 30 seconds. No bearing on SQLite or
  // Firebird's embedded engine.
  std::optional<int> network_wait_ms = std::nullopt;
  // Tables that each transaction begun on the connection reserves for its
  // writes as it begins (unquoted names, in upper case): a second such
  // transaction, or any that writes them, waits in its begin (within the
  // lock wait) until the first ends, and then sees what it committed.
  // Writers that would meet on a row of these tables therefore queue at
  // their begin instead of colliding later. Firebird reserves them in the
  // transaction's parameters (protected write), PostgreSQL locks them (share
  // row exclusive) in the begin's own exchange; SQLite's begin takes the
  // whole database's write lock already.
  std::vector<std::string> reserved_tables = {};
};

// Opens a connection named by a target text:
//   sqlite:PATH, sqlite::memory:
//   firebird:PATH (embedded engine), firebird://HOST[:PORT]/PATH, firebird:HOST:PATH
//   postgresql://..., postgres://... (libpq connection URIs)
//   postgresql:KEYWORDS, postgres:KEYWORDS (a libpq keyword string,
//   "postgresql:host=db dbname=nfe user=kovo"); a bare keyword string is
//   refused, shown without its password
// Throws DatabaseError for an unknown target or a missing client library;
// its message, as every DatabaseError's, is Windows-1252.
std::unique_ptr<Connection> open_connection(std::string_view target,
                                            const OpenOptions& options = {});

}  // namespace kovo
