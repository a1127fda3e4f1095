// The PostgreSQL driver, over libpq.
//
// Targets are libpq connection URIs, "postgresql://..." or "postgres://...",
// handed to libpq as they are: user, password, host, port, database, sslmode
// and the rest come from the URI or from the usual PG* variables.
//
// On connecting, the driver sets for its own session what the statements
// rely on, whatever the server's or the database's defaults:
//   client_encoding WIN1252        the texts are Windows-1252 bytes; the
//                                  server converts them to and from the
//                                  database's encoding, so they are stored
//                                  and read back unchanged (a WIN1252 or
//                                  SQL_ASCII database keeps every byte; a
//                                  UTF8 one refuses the five bytes that
//                                  Windows-1252 leaves undefined)
//   DateStyle 'ISO, MDY'           the date literals are 'mm/dd/yyyy':
//                                  '03/31/2024' is 31 March on a server whose
//                                  default reads day first; dates come back
//                                  as yyyy-mm-dd
//   standard_conforming_strings on a backslash inside a quoted text is an
//                                  ordinary character, as the literals are
//                                  written (off, "C:\dados" would lose its
//                                  backslash)
//   extra_float_digits 3           amounts come back as the shortest text
//                                  that reads as the very double stored
// The four go in one round trip.
//
// Statements run through the simple query protocol, one round trip each,
// as the texts they are, with no parameters. A query's first row is copied
// out (see row_snapshot.h). Transactions are the host's: begin() starts one
// (read committed), and outside one every statement commits by itself. A
// statement that fails inside the host's transaction leaves it aborted, as
// PostgreSQL does: everything until the host's rollback fails, and commit()
// then rolls back and says so. begin() inside a transaction, commit() and
// rollback() outside one, and statements that would begin or end a
// transaction behind the connection's back are refused.
//
// Waits: every round trip, and connecting, is bounded (network_wait.h):
// a server that stays silent past the statement's lock wait plus the
// network wait ends the statement with Kind::lost and the connection is
// given up (closed; every statement, commit and rollback then fails with
// Kind::lost until close() and open()). Without a lock wait of its own
// the session's lock_timeout is the network wait.
//
// Errors: the server's message, followed by its detail where it gives one
// ("MESSAGE: DETAIL"), becomes the DatabaseError; a failure of the client
// library gives libpq's own message. Every message is Windows-1252: the
// session's own, and libpq's and the server's before the session is set
// read as windows1252_from_any says (they come in the host's locale and the
// server's encoding). SQLSTATE 40001 (serialization
// failure), 40P01 (deadlock) and 55P03 (lock not available, as a
// lock_timeout ends) are DatabaseError::Kind::busy. A failure that leaves
// the connection broken is Kind::lost: its transaction is gone
// with it (a rollback fails too), and close() then open() connects again.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "drivers/postgresql_api.h"
#include "sql/connection.h"

namespace kovo {

class PostgresqlConnection final : public Connection {
 public:
  // Loads libpq now (DatabaseError if it is missing); connects at once when
  // `open_now`, else at the first statement.
  PostgresqlConnection(std::string target, bool open_now);
  // The same, with `options.lock_wait_ms` as the session's lock_timeout.
  PostgresqlConnection(std::string target, const OpenOptions& options);
  ~PostgresqlConnection() override;
  PostgresqlConnection(const PostgresqlConnection&) = delete;
  PostgresqlConnection& operator=(const PostgresqlConnection&) = delete;

  // Also once given up, until close().
  bool is_open() const override { return conn_ != nullptr || given_up_; }
  void open() override;
  // Ends the session; the server rolls back a transaction still open.
  void close() override;
  void execute(const std::string& sql) override;
  std::unique_ptr<Cursor> query(const std::string& sql) override;
  void begin() override;
  void commit() override;
  void rollback() override;
  bool in_transaction() const override;
  // True inside a transaction that a failed statement has aborted.
  bool transaction_failed() const;
  std::optional<std::int64_t> session_id() const override;
  std::optional<bool> session_running(std::int64_t id) override;
  bool end_session(std::int64_t id) override;

 private:
  class Result;
  // Runs `sql` and returns its result; DatabaseError with the server's
  // message when it fails.
  Result run(const std::string& sql);
  // The same for a statement of the host's, which must leave the
  // transaction state as it found it.
  Result run_statement(const std::string& sql);

  std::shared_ptr<const postgresql::Api> api_;
  std::string target_;
  postgresql::Conn* conn_ = nullptr;
  // Fails with Kind::lost once the connection was given up.
  void check_not_given_up() const;
  // How long a round trip may wait for the server.
  std::chrono::milliseconds answer_wait() const;

  int lock_wait_ms_ = 0;
  int network_wait_ms_ = 0;
  bool given_up_ = false;            // the server went silent; closed
  std::string begin_statement_;      // with the reserved tables' lock
  int backend_pid_ = 0;              // of the last session opened
  bool session_encoding_set_ = false;  // the server's messages are Windows-1252
};

}  // namespace kovo
