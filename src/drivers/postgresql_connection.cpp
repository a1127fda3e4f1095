#include "drivers/postgresql_connection.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conversions/windows1252.h"
#include "drivers/drivers.h"
#include "drivers/masked_target.h"
#include "drivers/network_wait.h"
#include "drivers/postgresql_wait.h"
#include "drivers/session_rules.h"
#include "drivers/row_snapshot.h"
#include "sql/database_error.h"

namespace kovo {

namespace {

// libpq ends its own messages with a line break. They come in the host's
// locale (libpq's and the C library's translations) and may quote the
// server's, which before the session's encoding is set is in the server's.
std::string trimmed(const char* message) {
  std::string text = message ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text.empty() ? "unknown PostgreSQL client error" : text;
}

// Notices and warnings are the server's remarks, not failures: they are not
// printed on standard error as libpq would.
void ignore_notice(void*, const char*) {}

Value column_value(const postgresql::Api& api, const postgresql::Result* result, int field) {
  if (api.getisnull(result, 0, field)) return Value::null();
  const char* text = api.getvalue(result, 0, field);
  const auto size = static_cast<std::size_t>(api.getlength(result, 0, field));
  switch (api.ftype(result, field)) {
    case postgresql::kInt2:
    case postgresql::kInt4:
    case postgresql::kInt8: {
      std::int64_t number = 0;
      const auto [end, error] = std::from_chars(text, text + size, number);
      if (error != std::errc{} || end != text + size) break;
      return Value::of_integer(number);
    }
    case postgresql::kFloat4:
    case postgresql::kFloat8:
    case postgresql::kNumeric: {
      // "NaN", "Infinity" and "-Infinity" read as what they say.
      double number = 0;
      const auto [end, error] = std::from_chars(text, text + size, number);
      if (error != std::errc{} || end != text + size) break;
      return Value::of_float(number);
    }
    default:
      break;
  }
  return Value::of_text(std::string(text, size));
}

// The transaction's start and, in the same exchange, the lock of the
// reserved tables: share row exclusive lets others read them and lock rows
// for themselves, but no other transaction writes them, or takes the same
// lock, until this one ends.
std::string begin_statement(const std::vector<std::string>& reserved) {
  std::string sql = "BEGIN ISOLATION LEVEL READ COMMITTED";
  if (reserved.empty()) return sql;
  sql += "; LOCK TABLE ";
  for (std::size_t i = 0; i < reserved.size(); ++i) sql += (i ? ", " : "") + reserved[i];
  return sql + " IN SHARE ROW EXCLUSIVE MODE";
}

}  // namespace

// A result of libpq, cleared when it goes out of scope.
class PostgresqlConnection::Result {
 public:
  Result(const postgresql::Api& api, postgresql::Result* result) : api_(api), result_(result) {}
  Result(Result&& other) noexcept : api_(other.api_), result_(std::exchange(other.result_, nullptr)) {}
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  Result& operator=(Result&&) = delete;
  ~Result() {
    if (result_) api_.clear(result_);
  }
  const postgresql::Result* get() const { return result_; }

 private:
  const postgresql::Api& api_;
  postgresql::Result* result_;
};

PostgresqlConnection::PostgresqlConnection(std::string target, bool open_now)
    : PostgresqlConnection(std::move(target), OpenOptions{.open_now = open_now}) {}

PostgresqlConnection::PostgresqlConnection(std::string target, const OpenOptions& options)
    : api_(postgresql::load_api()),
      target_(std::move(target)),
      begin_statement_(begin_statement(options.reserved_tables)) {
  const std::optional<int> from_target = take_network_wait(target_);
  network_wait_ms_ = options.network_wait_ms.value_or(from_target.value_or(kDefaultNetworkWaitMs));
  // lock_timeout 0 would mean no limit: the shortest wait stands for none.
  lock_wait_ms_ = std::max(1, options.lock_wait_ms.value_or(network_wait_ms_));
  if (options.open_now) open();
}

PostgresqlConnection::~PostgresqlConnection() { close(); }

void PostgresqlConnection::open() {
  if (conn_ || given_up_) return;
  postgresql::Conn* conn =
      postgresql::connect_within(*api_, target_, std::chrono::milliseconds(network_wait_ms_));
  if (conn && api_->status(conn) == postgresql::kConnectionOk && !postgresql::prepare_connection(*api_, conn)) {
    api_->finish(std::exchange(conn, nullptr));
  }
  if (!conn || api_->status(conn) != postgresql::kConnectionOk) {
    const std::string reason = conn ? trimmed(api_->error_message(conn)) : "out of memory";
    if (conn) api_->finish(conn);
    // libpq quotes parts of the URI it could not take, a password's too.
    throw DatabaseError(windows1252_from_any("Cannot connect to PostgreSQL '" + masked_target(target_) +
                                             "': " + masked_message(reason, target_)));
  }
  api_->set_notice_processor(conn, &ignore_notice, nullptr);
  conn_ = conn;
  backend_pid_ = api_->backend_pid(conn);
  try {
    // One round trip for all of them.
    run(session_rules::postgresql_settings_statement() + "; SET lock_timeout = " + std::to_string(lock_wait_ms_));
    session_encoding_set_ = true;
  } catch (const DatabaseError&) {
    close();
    throw;
  }
}

void PostgresqlConnection::close() {
  session_encoding_set_ = false;
  given_up_ = false;
  if (conn_) api_->finish(std::exchange(conn_, nullptr));
}

void PostgresqlConnection::check_not_given_up() const {
  if (given_up_) {
    throw DatabaseError("The connection to the PostgreSQL server was given up: the server did not answer in time",
                        DatabaseError::Kind::lost);
  }
}

std::chrono::milliseconds PostgresqlConnection::answer_wait() const {
  return std::chrono::milliseconds(static_cast<long long>(lock_wait_ms_) + network_wait_ms_);
}

PostgresqlConnection::Result PostgresqlConnection::run(const std::string& sql) {
  check_not_given_up();
  open();
  // libpq sends a statement up to its first zero byte, which can stand only
  // inside a quoted text: refuse it rather than send half a value.
  if (sql.find('\0') != std::string::npos) throw DatabaseError("A statement cannot hold a zero byte");
  const auto wait = answer_wait();
  bool silent = false;
  Result result(*api_, postgresql::exec_until(*api_, conn_, sql.c_str(), std::chrono::steady_clock::now() + wait,
                                              silent));
  if (silent) {
    // The session may still run on the server, its transaction open; the
    // server ends it when it notices. This side is done with it.
    api_->finish(std::exchange(conn_, nullptr));
    given_up_ = true;
    throw DatabaseError(silent_server_message("PostgreSQL", wait), DatabaseError::Kind::lost);
  }
  // A connection that went bad (the server stopped, the network failed)
  // takes nothing more.
  const auto gone = [&] {
    return api_->status(conn_) != postgresql::kConnectionOk ? DatabaseError::Kind::lost : DatabaseError::Kind::other;
  };
  const auto client_message = [&] { return windows1252_from_any(trimmed(api_->error_message(conn_))); };
  if (!result.get()) throw DatabaseError(client_message(), gone());
  const int status = api_->result_status(result.get());
  if (status == postgresql::kCommandOk || status == postgresql::kTuplesOk) return result;
  const char* message = api_->result_error_field(result.get(), postgresql::kFieldMessage);
  if (!message) throw DatabaseError(client_message(), gone());
  std::string text = message;
  if (const char* detail = api_->result_error_field(result.get(), postgresql::kFieldDetail)) {
    text.append(": ").append(detail);
  }
  // The server speaks the session's Windows-1252 once it is set.
  if (!session_encoding_set_) text = windows1252_from_any(text);
  const char* sqlstate = api_->result_error_field(result.get(), postgresql::kFieldSqlState);
  const DatabaseError::Kind kind = kind_of_sqlstate(sqlstate ? sqlstate : "");
  throw DatabaseError(text, kind == DatabaseError::Kind::other ? gone() : kind);
}

PostgresqlConnection::Result PostgresqlConnection::run_statement(const std::string& sql) {
  const bool inside = in_transaction();
  Result result = run(sql);
  if (in_transaction() != inside) {
    // The statement began or ended a transaction: one begun is rolled back
    // again; the host's own, once ended, cannot be brought back.
    if (!inside) run("ROLLBACK");
    throw DatabaseError(
        "Transactions are begun, committed and rolled back through the connection, not by statements");
  }
  return result;
}

void PostgresqlConnection::execute(const std::string& sql) { run_statement(sql); }

std::unique_ptr<Cursor> PostgresqlConnection::query(const std::string& sql) {
  const Result result = run_statement(sql);
  const int count = api_->nfields(result.get());
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const char* name = api_->fname(result.get(), i);
    names.emplace_back(name ? name : "");
  }
  const bool has_row = api_->ntuples(result.get()) > 0;
  std::vector<Value> row;
  if (has_row) {
    row.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) row.push_back(column_value(*api_, result.get(), i));
  }
  return std::make_unique<RowSnapshot>(std::move(names), std::move(row), has_row);
}

void PostgresqlConnection::begin() {
  check_not_given_up();
  open();
  if (in_transaction()) throw DatabaseError("A transaction is already active on this connection");
  try {
    run(begin_statement_);
  } catch (const DatabaseError&) {
    // The lock timed out after the transaction began: not begun, then.
    if (conn_ && api_->transaction_status(conn_) == postgresql::kTransactionFailed) {
      try {
        run("ROLLBACK");
      } catch (const DatabaseError&) {
      }
    }
    throw;
  }
}

void PostgresqlConnection::commit() {
  check_not_given_up();
  if (!in_transaction()) throw DatabaseError("No transaction is active on this connection");
  // The server answers COMMIT of an aborted transaction by rolling it back,
  // without an error: say so, rather than let the host believe it committed.
  if (transaction_failed()) {
    run("ROLLBACK");
    throw DatabaseError("The transaction was rolled back, not committed: a statement in it failed");
  }
  run("COMMIT");
}

void PostgresqlConnection::rollback() {
  check_not_given_up();
  if (!in_transaction()) throw DatabaseError("No transaction is active on this connection");
  run("ROLLBACK");
}

bool PostgresqlConnection::transaction_failed() const {
  return conn_ && api_->transaction_status(conn_) == postgresql::kTransactionFailed;
}

bool PostgresqlConnection::in_transaction() const {
  return conn_ && api_->transaction_status(conn_) != postgresql::kTransactionIdle;
}

std::optional<std::int64_t> PostgresqlConnection::session_id() const {
  if (backend_pid_ <= 0) return std::nullopt;
  return backend_pid_;
}

std::optional<bool> PostgresqlConnection::session_running(std::int64_t id) {
  const Result result = run("SELECT COUNT(*) FROM pg_catalog.pg_stat_activity WHERE pid = " + std::to_string(id));
  return api_->ntuples(result.get()) > 0 && std::string_view(api_->getvalue(result.get(), 0, 0)) != "0";
}

bool PostgresqlConnection::end_session(std::int64_t id) {
  const Result result = run("SELECT pg_catalog.pg_terminate_backend(" + std::to_string(id) + ")");
  return api_->ntuples(result.get()) > 0 && std::string_view(api_->getvalue(result.get(), 0, 0)) == "t";
}

std::unique_ptr<Connection> open_postgresql(std::string_view target, const OpenOptions& options) {
  return std::make_unique<PostgresqlConnection>(std::string(target), options);
}

}  // namespace kovo
