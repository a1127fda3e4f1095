// Which engine errors are busy, decided from the error alone and needing no
// server: Firebird's status vectors and PostgreSQL's SQLSTATEs. A busy error
// is one a caller may roll back and run again whole; anything else is not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/firebird_api.h"
#include "sql/database_error.h"

namespace kovo {
namespace {

using firebird::Status;

constexpr Status kGds = firebird::kArgGds;
constexpr Status kNumber = 4;  // isc_arg_number
constexpr Status kString = 2;  // isc_arg_string
constexpr Status kConcurrentTransaction = 335544878;
constexpr Status kUniqueKeyViolation = 335544665;
constexpr Status kNoSuchTable = 335544580;
constexpr Status kSqlError = 335544569;

TEST(FirebirdBusyErrors, EveryConflictCodeIsBusyWhereverItStandsInTheChain) {
  static const char relation[] = "NOTAS";
  const struct {
    const char* name;
    std::vector<Status> status;
    bool busy;
  } cases[] = {
      // A wait that expired, led by its own code with no deadlock code after.
      {"lock time-out", {kGds, firebird::kLockTimeout, kGds, kConcurrentTransaction, kNumber, 12, 0}, true},
      {"deadlock", {kGds, firebird::kDeadlock, kGds, firebird::kUpdateConflict, 0}, true},
      {"lock conflict", {kGds, firebird::kLockConflict, 0}, true},
      {"update conflict alone", {kGds, firebird::kUpdateConflict, 0}, true},
      // Behind a text argument, which takes a word of its own.
      {"conflict after a text",
       {kGds, kSqlError, kString, reinterpret_cast<Status>(relation), kGds,
        firebird::kLockTimeout, 0},
       true},
      {"unique key", {kGds, kUniqueKeyViolation, kGds, kConcurrentTransaction, kNumber, 12, 0}, false},
      {"no such table", {kGds, kSqlError, kGds, kNoSuchTable, 0}, false},
      // A conflict code as a number argument is not a code of the chain.
      {"number that looks like a code", {kGds, kSqlError, kNumber, firebird::kLockTimeout, 0}, false},
  };
  for (const auto& c : cases) {
    std::vector<Status> status = c.status;
    status.resize(firebird::kStatusLength, 0);
    EXPECT_EQ(firebird::is_conflict(status.data()), c.busy) << c.name;
  }
}

TEST(PostgresqlBusyErrors, SerializationDeadlockAndLockNotAvailableAreBusy) {
  const struct {
    const char* sqlstate;
    bool busy;
  } cases[] = {
      {"40001", true},   // serialization_failure
      {"40P01", true},   // deadlock_detected
      {"55P03", true},   // lock_not_available (lock_timeout)
      {"40002", false},  // integrity constraint violation at commit
      {"40003", false},  // statement completion unknown
      {"55000", false},  // object not in prerequisite state
      {"55006", false},  // object in use
      {"57014", false},  // query_canceled (statement_timeout)
      {"23505", false},  // unique_violation
      {"42P01", false},  // undefined_table
      {"40p01", false},  // SQLSTATEs are compared exactly
      {"4000", false},
      {"400011", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kind_of_sqlstate(c.sqlstate) == DatabaseError::Kind::busy, c.busy) << c.sqlstate;
  }
}

}  // namespace
}  // namespace kovo
