#include "drivers/firebird_connection.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <type_traits>
#include <utility>

#include "drivers/drivers.h"
#include "drivers/firebird_dpb.h"
#include "drivers/firebird_statement.h"
#include "drivers/network_wait.h"
#include "drivers/utf8_names.h"
#include "sql/database_error.h"

namespace kovo {

using namespace firebird;

FirebirdConnection::FirebirdConnection(FirebirdTarget target, bool open_now)
    : FirebirdConnection(std::move(target), OpenOptions{.open_now = open_now}) {}

FirebirdConnection::FirebirdConnection(FirebirdTarget target, const OpenOptions& options)
    : api_(load_api()),
      target_(std::move(target)),
      lock_wait_ms_(options.lock_wait_ms),
      reserved_tables_(options.reserved_tables) {
  note_network_wait(options.network_wait_ms);
  if (options.open_now) open();
}

FirebirdConnection::FirebirdConnection(std::shared_ptr<const Api> api, FirebirdTarget target,
                                       Handle attachment)
    : api_(std::move(api)), target_(std::move(target)), db_(attachment) {
  note_network_wait(std::nullopt);
  note_attachment_id();
}

void FirebirdConnection::note_network_wait(std::optional<int> from_options) {
  network_wait_ms_ = from_options.value_or(target_.network_wait_ms.value_or(kDefaultNetworkWaitMs));
  if (target_.embedded) return;
  if (!lock_wait_ms_) lock_wait_ms_ = network_wait_ms_;
  const std::string timeout = "ConnectionTimeout = " + std::to_string((network_wait_ms_ + 999) / 1000);
  target_.client_config += (target_.client_config.empty() ? "" : "\n") + timeout;
}

void FirebirdConnection::check_not_given_up() const {
  if (given_up_) {
    throw DatabaseError("The connection to the Firebird server was given up: the server did not answer in time",
                        DatabaseError::Kind::lost);
  }
}

template <class Work>
auto FirebirdConnection::within_wait(Work&& work) -> decltype(work()) {
  if (target_.embedded || !db_) return work();
  check_not_given_up();
  // A lock wait counts whole seconds, the last one begun.
  const auto wait =
      std::chrono::milliseconds((lock_wait_ms_.value_or(0) + 999) / 1000 * 1000 + network_wait_ms_);
  const std::shared_ptr<const Api> api = api_;
  Handle db = db_;
  watchdog_.arm(Watchdog::Clock::now() + wait, [api, db]() mutable {
    StatusVector ignored{};
    api->cancel_operation(ignored, &db, kCancelAbort);
  });
  const auto given_up = [&] {
    given_up_ = true;
    return DatabaseError(silent_server_message("Firebird", wait), DatabaseError::Kind::lost);
  };
  try {
    if constexpr (std::is_void_v<decltype(work())>) {
      work();
      if (watchdog_.disarm()) given_up_ = true;
    } else {
      auto result = work();
      if (watchdog_.disarm()) given_up_ = true;
      return result;
    }
  } catch (const DatabaseError&) {
    if (watchdog_.disarm()) throw given_up();
    throw;
  } catch (...) {
    if (watchdog_.disarm()) given_up_ = true;
    throw;
  }
}

FirebirdConnection::~FirebirdConnection() {
  try {
    close();
  } catch (const DatabaseError&) {
    // Nothing to do about a failed detach while being destroyed.
  }
}

void FirebirdConnection::open() {
  if (db_) return;
  given_up_ = false;
  const std::string dpb = attach_parameters(target_);
  StatusVector status{};
  Handle db = 0;
  {
    const Utf8Names names;
    api_->attach_database(status, 0, target_.database.c_str(), &db, static_cast<short>(dpb.size()),
                          dpb.data());
  }
  check(*api_, status);
  db_ = db;
  lost_transaction_ = false;
  note_attachment_id();
}

// Asked once per attachment, so that it is known after the connection is
// lost; only a server's attachments can be lost that way.
void FirebirdConnection::note_attachment_id() {
  attachment_id_.reset();
  if (target_.embedded || !db_) return;
  constexpr char kAttachmentId = 22;  // isc_info_attachment_id
  constexpr char kItems[] = {kAttachmentId, 1 /* isc_info_end */};
  char buffer[32] = {};
  StatusVector status{};
  within_wait([&] {
    api_->database_info(status, &db_, static_cast<short>(sizeof kItems), kItems, static_cast<short>(sizeof buffer),
                        buffer);
  });
  // The answer is the item, its length (two bytes, least significant
  // first), then the value, least significant byte first. An attachment
  // that does not say has no id: a lost commit then stays unknown.
  if (failed(status) || buffer[0] != kAttachmentId) return;
  const auto byte = [&](int i) { return static_cast<std::uint8_t>(buffer[i]); };
  const int length = byte(1) | (byte(2) << 8);
  if (length < 1 || length > 8) return;
  std::uint64_t value = 0;
  for (int i = 0; i < length; ++i) value |= static_cast<std::uint64_t>(byte(3 + i)) << (8 * i);
  attachment_id_ = static_cast<std::int64_t>(value);
}

std::optional<bool> FirebirdConnection::session_running(std::int64_t id) {
  // A new transaction, so a new snapshot of the monitoring tables; a user
  // sees its own attachments there, the lost one among them.
  const auto row = run("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " + std::to_string(id), true);
  if (!row->has_row()) return std::nullopt;
  const Value count = row->column_value(0);
  if (count.kind != Value::Kind::Integer) return std::nullopt;
  return count.integer > 0;
}

bool FirebirdConnection::end_session(std::int64_t id) {
  // A user may end its own attachments by deleting their monitoring rows.
  run("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " + std::to_string(id), false);
  return true;
}

void FirebirdConnection::close() {
  if (!db_) return;
  forget_prepared();
  StatusVector status{};
  // Once given up there is nothing left to tell the server.
  if (!given_up_) {
    within_wait([&] {
      if (tr_) {
        StatusVector ignored{};
        api_->rollback_transaction(ignored, &tr_);
        tr_ = 0;
      }
      api_->detach_database(status, &db_);
    });
  }
  if (given_up_) {
    // The client's handles are let go; the calls fail at once.
    StatusVector ignored{};
    if (tr_) api_->rollback_transaction(ignored, &tr_);
    api_->detach_database(ignored, &db_);
    tr_ = 0;
    db_ = 0;
    given_up_ = false;
    return;
  }
  db_ = 0;
  check(*api_, status);
}

void FirebirdConnection::drop_database() {
  open();
  forget_prepared();
  if (tr_) {
    StatusVector ignored{};
    api_->rollback_transaction(ignored, &tr_);
    tr_ = 0;
  }
  StatusVector status{};
  api_->drop_database(status, &db_);
  check(*api_, status);
  db_ = 0;
}

// Every transaction is a snapshot (concurrency, wait): of two registrations
// racing for the invoice counter the later gets an update conflict from the
// engine itself. Under read committed (as a host's own connection may be)
// the later increment lands on the newest committed counter or fails with a
// conflict, and only the header's re-read of the counter tells the race.
// Reserved tables are locked before the transaction takes its number and
// its snapshot, so one that waited for another's reservation sees what that
// one committed.
Handle FirebirdConnection::start_transaction(bool reserving) {
  const bool no_wait = lock_wait_ms_ && *lock_wait_ms_ <= 0;
  std::string tpb{kTpbVersion3, kTpbWrite, kTpbConcurrency};
  tpb += no_wait ? kTpbNowait : kTpbWait;
  if (lock_wait_ms_ && !no_wait) {
    // Whole seconds: a wait of 1 ms still waits a second rather than not at all.
    const int seconds = (*lock_wait_ms_ + 999) / 1000;
    tpb += kTpbLockTimeout;
    tpb += '\4';
    for (int shift = 0; shift < 32; shift += 8) tpb += static_cast<char>(seconds >> shift & 0xFF);
  }
  if (reserving) {
    for (const std::string& table : reserved_tables_) {
      tpb += kTpbLockWrite;
      tpb += static_cast<char>(std::min<std::size_t>(table.size(), 255));
      tpb.append(table, 0, 255);
      tpb += kTpbProtected;
    }
  }
  TransactionTarget target{&db_, static_cast<int>(tpb.size()), tpb.data()};
  StatusVector status{};
  Handle tr = 0;
  api_->start_multiple(status, &tr, 1, &target);
  check(*api_, status);
  return tr;
}

void FirebirdConnection::begin() {
  open();
  check_not_given_up();
  if (tr_) throw DatabaseError("A transaction is already active on this connection");
  tr_ = within_wait([&] { return start_transaction(true); });
  lost_transaction_ = false;
}

// The host's transaction went with the connection, committed or not: the
// client's handle is let go, and nothing is left to roll back (the client
// would call such a rollback a success).
void FirebirdConnection::let_transaction_go() {
  StatusVector ignored{};
  api_->rollback_transaction(ignored, &tr_);
  tr_ = 0;
  lost_transaction_ = true;
}

void FirebirdConnection::commit() {
  if (!tr_) throw DatabaseError("No transaction is active on this connection");
  forget_prepared();
  try {
    check_not_given_up();
    within_wait([&] {
      StatusVector status{};
      api_->commit_transaction(status, &tr_);  // clears tr_ once committed
      check(*api_, status);
    });
  } catch (const DatabaseError& error) {
    if (error.lost() && tr_) let_transaction_go();
    throw;
  }
}

void FirebirdConnection::rollback() {
  if (!tr_ && lost_transaction_) {
    throw DatabaseError("The connection to the database was lost at the commit; the transaction ended with it",
                        DatabaseError::Kind::lost);
  }
  if (!tr_) throw DatabaseError("No transaction is active on this connection");
  forget_prepared();
  if (given_up_) {
    let_transaction_go();
    check_not_given_up();
  }
  within_wait([&] {
    StatusVector status{};
    api_->rollback_transaction(status, &tr_);
    check(*api_, status);
  });
}

void FirebirdConnection::execute(const std::string& sql) { run(sql, false); }

std::unique_ptr<Cursor> FirebirdConnection::query(const std::string& sql) { return run(sql, true); }

std::unique_ptr<Cursor> FirebirdConnection::run(const std::string& sql, bool want_row) {
  open();
  return within_wait([&] { return run_unbounded(sql, want_row); });
}

std::unique_ptr<Cursor> FirebirdConnection::run_unbounded(const std::string& sql, bool want_row) {
  if (tr_) return run_in(tr_, sql, want_row);
  // A statement of its own, committed at once, as an autocommit client runs it.
  Handle own = start_transaction(false);
  try {
    std::unique_ptr<Cursor> result = run_in(own, sql, want_row);
    StatusVector status{};
    api_->commit_transaction(status, &own);
    check(*api_, status);
    return result;
  } catch (...) {
    if (own) {
      StatusVector ignored{};
      api_->rollback_transaction(ignored, &own);
    }
    throw;
  }
}

std::unique_ptr<Cursor> FirebirdConnection::run_in(Handle& tr, const std::string& sql, bool want_row) {
  if (!want_row) {
    // Only across a network: the client first scans an immediate text for
    // CREATE DATABASE, which in process costs more than the prepare saves.
    if (!target_.embedded && runs_immediately(sql)) {
      execute_immediate(*api_, db_, tr, sql);
    } else {
      // Anything else may change what the kept statements depend on.
      forget_prepared();
      PreparedStatement(*api_, db_, tr, sql, false).execute(tr);
    }
    return nullptr;
  }
  if (&tr != &tr_) return PreparedStatement(*api_, db_, tr, sql, true).first_row(db_, tr);
  return kept_query(sql);
}

std::unique_ptr<Cursor> FirebirdConnection::kept_query(const std::string& sql) {
  auto found = std::find_if(prepared_.begin(), prepared_.end(), [&](const Kept& k) { return k.text == sql; });
  if (found != prepared_.end()) {
    std::rotate(found, found + 1, prepared_.end());
  } else {
    auto statement = std::make_unique<PreparedStatement>(*api_, db_, tr_, sql, true);
    if (prepared_.size() == kKeptStatements) prepared_.erase(prepared_.begin());
    prepared_.push_back({sql, std::move(statement)});
  }
  try {
    return prepared_.back().statement->first_row(db_, tr_);
  } catch (...) {
    prepared_.pop_back();
    throw;
  }
}

void FirebirdConnection::forget_prepared() { prepared_.clear(); }

std::unique_ptr<Connection> open_firebird(std::string_view location, const OpenOptions& options) {
  return std::make_unique<FirebirdConnection>(parse_firebird_target(location), options);
}

}  // namespace kovo
