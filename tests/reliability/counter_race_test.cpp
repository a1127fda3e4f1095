// Two hosts race for the invoice counter at the one point where it is open
// to a race: after the first host read it and before it advanced it, the
// second host registers a whole invoice.
// NOTAS is stripped of its primary key here, so that the unique id rests on
// the registration alone and not on a constraint of the issuer's schema.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "drivers/sqlite_connection.h"
#include "engine_cases.h"
#include "fault_injecting_connection.h"
#include "call_frame/error_report.h"
#include "invoice_args.h"
#include "issuer_rows.h"
#include "notas_key.h"
#include "operations.h"
#include "report_capture.h"
#include "sql/database_error.h"
#include "test_engines.h"

namespace kovo::test {
namespace {

constexpr std::int32_t kFirstId = 41;

struct RaceCase {
  const char* engine;
  bool transactions;  // each host runs its invoice in a transaction of its own
  // What becomes of the second host, which registers inside the race.
  bool second_host_registers;
  std::int32_t first_host_result;  // -1: refused, with the report
  const char* first_host_message;  // the report's message, when refused
  // The message goes on with a number that varies (Firebird names the
  // other transaction): only its beginning is compared.
  bool message_goes_on;
  std::int64_t counter_after;      // once both hosts are done
};

class CounterRace : public ::testing::TestWithParam<RaceCase> {};

// Keeps the kind of the error that ended a call, as a caller that decides
// whether to retry sees it.
class FailureKind : public ForwardingConnection {
 public:
  using ForwardingConnection::ForwardingConnection;
  void call_failed(std::string_view message, DatabaseError::Kind kind) override {
    kind_ = kind;
    ForwardingConnection::call_failed(message, kind);
  }
  std::optional<DatabaseError::Kind> kind_;
};

TEST_P(CounterRace, NoInvoiceIdIsHandedOutTwice) {
  const RaceCase& c = GetParam();
  TestDatabase database(c.engine);
  drop_notas_primary_key(database);
  seed_settings(database.connection(), full_settings(kFirstId));
  seed_lookups(database.connection());
  auto second = database.open_another();
  if (auto* sqlite = dynamic_cast<SqliteConnection*>(second.get())) sqlite->set_busy_timeout(50);

  ReportCapture capture;
  Connection& db = database.connection();
  FaultInjectingConnection first(db);
  std::optional<std::int32_t> second_id;
  std::optional<std::string> second_failure;
  first.before_each([&](const OperationRecord& op) {
    if (op.kind != Operation::Execute || second_id || second_failure) return;
    // The first host has read the counter and is about to advance it.
    try {
      if (c.transactions) second->begin();
      second_id = incluir_notas(second.get(), full_header());
      if (c.transactions) second->commit();
    } catch (const DatabaseError& error) {
      second_failure = error.what();
    }
  });

  if (c.transactions) db.begin();
  FailureKind watched(first);
  const std::int32_t first_id = incluir_notas(&watched, full_header());
  if (c.transactions) {
    if (first_id == -1) {
      db.rollback();
    } else {
      db.commit();
    }
  }

  if (c.second_host_registers) {
    ASSERT_TRUE(second_id.has_value()) << second_failure.value_or("");
    EXPECT_EQ(*second_id, kFirstId);
  } else {
    // SQLite's BEGIN IMMEDIATE: the second host waits for the first one's
    // write lock and gives up after its busy timeout.
    ASSERT_TRUE(second_failure.has_value());
    EXPECT_EQ(*second_failure, "database is locked");
  }
  EXPECT_EQ(first_id, c.first_host_result);
  if (c.first_host_result == -1) {
    // Whether the engine or the re-read found the race, the refusal is busy:
    // the same document, run again, may go through.
    EXPECT_EQ(watched.kind_, DatabaseError::Kind::busy);
    EXPECT_EQ(capture.reports().size(), 1u);
    if (!capture.reports().empty()) {
      const std::string& text = capture.reports()[0].text;
      if (c.message_goes_on) {
        // The expected report with a marker where the message's tail goes.
        const std::string around = expected_report(std::string(kTagNotas), std::string(c.first_host_message) + '\x01');
        const std::size_t cut = around.find('\x01');
        const std::string head = around.substr(0, cut);
        const std::string tail = around.substr(cut + 1);
        EXPECT_EQ(text.substr(0, head.size()), head);
        EXPECT_GT(text.size(), head.size() + tail.size());
        EXPECT_EQ(text.substr(text.size() - std::min(text.size(), tail.size())), tail);
      } else {
        EXPECT_EQ(text, expected_report(std::string(kTagNotas), c.first_host_message));
      }
    }
  } else {
    EXPECT_TRUE(capture.reports().empty());
  }

  // One row per id handed out, and only for the host that got it.
  EXPECT_EQ(count_rows(db, "NOTAS"), 1);
  EXPECT_EQ(count_rows(db, "NOTAS", "NOTAS_ID = " + std::to_string(kFirstId)), 1);
  EXPECT_EQ(counter(db), c.counter_after);
}

constexpr const char* kMoved =
    "Invoice id 41 is not free: parametros_ultimoidnota reads 43 after the increment, not 42 "
    "(another registration ran at the same time)";

constexpr const char* kConflict =
    "deadlock\nupdate conflicts with concurrent update\nconcurrent transaction number is ";

const RaceCase kCases[] = {
    // Each statement commits on its own: the first host's increment lands
    // on top of the second host's, which its re-read shows.
    {"sqlite", false, true, -1, kMoved, false, 43},
    {"firebird", false, true, -1, kMoved, false, 43},
    {"firebird_server", false, true, -1, kMoved, false, 43},
    {"postgresql", false, true, -1, kMoved, false, 43},
    // A Firebird snapshot: the second host committed a newer counter after
    // the first one's transaction began, so the first one's update is an
    // update conflict. The rollback gives back nothing more.
    {"firebird", true, true, -1, kConflict, true, 42},
    {"firebird_server", true, true, -1, kConflict, true, 42},
    // Read committed: the second host committed before the first one's
    // update, which then applies on top; the re-read shows the race. The
    // rollback gives back the first host's increment.
    {"postgresql", true, true, -1, kMoved, false, 42},
    // BEGIN IMMEDIATE: the first host holds the write lock from its begin.
    {"sqlite", true, false, kFirstId, nullptr, false, 42},
};

std::string case_name(const ::testing::TestParamInfo<RaceCase>& info) {
  return std::string(info.param.engine) + (info.param.transactions ? "_transactions" : "_autocommit");
}

INSTANTIATE_TEST_SUITE_P(Hosts, CounterRace, ::testing::ValuesIn(on_available_engines(kCases)), case_name);

}  // namespace
}  // namespace kovo::test
