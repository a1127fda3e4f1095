// The kind of an engine error, decided from the error alone and needing no
// server: Firebird's status vectors, PostgreSQL's SQLSTATEs and SQLite's
// result codes. A busy error is one a caller may roll back and run again
// whole; a lost one leaves nothing to run on; anything else is other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/firebird_api.h"
#include "drivers/sqlite_api.h"
#include "sql/database_error.h"

namespace kovo {
namespace {

using firebird::Status;
using Kind = DatabaseError::Kind;
constexpr Kind kBusy = Kind::busy;
constexpr Kind kLost = Kind::lost;
constexpr Kind kOther = Kind::other;

constexpr Status kGds = firebird::kArgGds;
constexpr Status kNumber = 4;  // isc_arg_number
constexpr Status kString = 2;  // isc_arg_string
constexpr Status kConcurrentTransaction = 335544878;
constexpr Status kUniqueKeyViolation = 335544665;
constexpr Status kNoSuchTable = 335544580;
constexpr Status kSqlError = 335544569;

TEST(FirebirdErrorKinds, EveryConflictOrLostCodeCountsWhereverItStandsInTheChain) {
  static const char relation[] = "NOTAS";
  const Status text = reinterpret_cast<Status>(relation);
  const struct {
    const char* name;
    std::vector<Status> status;
    Kind kind;
  } cases[] = {
      // A wait that expired, led by its own code with no deadlock code after.
      {"lock time-out", {kGds, firebird::kLockTimeout, kGds, kConcurrentTransaction, kNumber, 12, 0}, kBusy},
      {"deadlock", {kGds, firebird::kDeadlock, kGds, firebird::kUpdateConflict, 0}, kBusy},
      {"deadlock alone", {kGds, firebird::kDeadlock, 0}, kBusy},
      {"lock conflict", {kGds, firebird::kLockConflict, 0}, kBusy},
      {"update conflict alone", {kGds, firebird::kUpdateConflict, 0}, kBusy},
      // Behind a text argument, which takes a word of its own.
      {"conflict after a text", {kGds, kSqlError, kString, text, kGds, firebird::kLockTimeout, 0}, kBusy},
      // Behind a counted text, which takes two: its length and its bytes.
      {"conflict after a counted text",
       {kGds, kSqlError, firebird::kArgCstring, 5, text, kGds, firebird::kLockTimeout, 0}, kBusy},
      {"connection lost", {kGds, firebird::kConnectionLost, 0}, kLost},
      {"network error", {kGds, firebird::kNetworkError, kString, text, kGds, 335544727, 0}, kLost},
      {"network read", {kGds, kSqlError, kGds, firebird::kNetworkReadError, 0}, kLost},
      {"network write", {kGds, firebird::kNetworkWriteError, 0}, kLost},
      {"lost database connection", {kGds, firebird::kLostDbConnection, 0}, kLost},
      // Followed by a code of its reason.
      {"session ended by the server", {kGds, firebird::kAttachmentShutdown, kGds, 335545052, 0}, kLost},
      {"lost after a counted text",
       {kGds, kSqlError, firebird::kArgCstring, 5, text, kGds, firebird::kConnectionLost, 0}, kLost},
      {"unique key", {kGds, kUniqueKeyViolation, kGds, kConcurrentTransaction, kNumber, 12, 0}, kOther},
      {"no such table", {kGds, kSqlError, kGds, kNoSuchTable, 0}, kOther},
      // A code as a number argument is not a code of the chain.
      {"number that looks like a conflict", {kGds, kSqlError, kNumber, firebird::kLockTimeout, 0}, kOther},
      {"number that looks like a lost connection", {kGds, kSqlError, kNumber, firebird::kConnectionLost, 0}, kOther},
      // The chain ends at its end mark, whatever follows.
      {"code after the end", {kGds, kSqlError, 0, 0, kGds, firebird::kConnectionLost, 0}, kOther},
  };
  for (const auto& c : cases) {
    std::vector<Status> status = c.status;
    status.resize(firebird::kStatusLength, 0);
    EXPECT_EQ(firebird::kind_of_status(status.data()), c.kind) << c.name;
  }
}

TEST(PostgresqlErrorKinds, SerializationDeadlockAndLockNotAvailableAreBusyAConnectionGoneIsLost) {
  const struct {
    const char* sqlstate;
    Kind kind;
  } cases[] = {
      {"40001", kBusy},   // serialization_failure
      {"40P01", kBusy},   // deadlock_detected
      {"55P03", kBusy},   // lock_not_available (lock_timeout)
      {"08000", kLost},   // connection_exception
      {"08003", kLost},   // connection_does_not_exist
      {"08006", kLost},   // connection_failure
      {"08P01", kLost},   // protocol_violation
      {"57P01", kLost},   // admin_shutdown (the backend was terminated)
      {"57P02", kLost},   // crash_shutdown
      {"57P03", kLost},   // cannot_connect_now
      {"57P04", kOther},  // database_dropped
      {"57P00", kOther},
      {"57014", kOther},  // query_canceled (statement_timeout)
      {"40002", kOther},  // integrity constraint violation at commit
      {"40003", kOther},  // statement completion unknown
      {"55000", kOther},  // object not in prerequisite state
      {"55006", kOther},  // object in use
      {"23505", kOther},  // unique_violation
      {"42P01", kOther},  // undefined_table
      {"18000", kOther},  // an 8 in the wrong place
      {"09000", kOther},
      {"40p01", kOther},  // SQLSTATEs are compared exactly
      {"57p01", kOther},
      {"4000", kOther},
      {"400011", kOther},
      {"", kOther},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kind_of_sqlstate(c.sqlstate), c.kind) << c.sqlstate;
  }
}

TEST(SqliteErrorKinds, ALockHeldElsewhereOrInTheSharedCacheIsBusy) {
  const struct {
    int code;
    Kind kind;
  } cases[] = {
      {5, kBusy},      // SQLITE_BUSY
      {6, kBusy},      // SQLITE_LOCKED
      {517, kBusy},    // SQLITE_BUSY_SNAPSHOT
      {261, kBusy},    // SQLITE_BUSY_RECOVERY
      {262, kBusy},    // SQLITE_LOCKED_SHAREDCACHE
      {1, kOther},     // SQLITE_ERROR
      {4, kOther},     // SQLITE_ABORT
      {7, kOther},     // SQLITE_NOMEM
      {8, kOther},     // SQLITE_READONLY
      {10, kOther},    // SQLITE_IOERR
      {19, kOther},    // SQLITE_CONSTRAINT
      {2067, kOther},  // SQLITE_CONSTRAINT_UNIQUE
      {1034, kOther},  // SQLITE_IOERR_FSYNC
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sqlite::kind_of_code(c.code), c.kind) << c.code;
  }
}

}  // namespace
}  // namespace kovo
