// Each way a server connection is lost mid-transaction, on each server:
// the network fails (the relay in front of the server cuts it) or the
// server ends the session. The driver calls it lost, not busy nor other,
// so that the tool stops instead of failing every document left, and the
// same error through the library's call is a database error, not busy.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "issuer_rows.h"
#include "kovolink.h"
#include "latency_relay.h"
#include "sql/database_error.h"
#include "test_engines.h"

namespace kovo::test {
namespace {

enum class Way { network_fails, server_ends_session };

class LostConnection : public ::testing::TestWithParam<std::string> {
 protected:
  bool is_firebird() const { return engine_family(GetParam()) == "firebird"; }

  // The id the server knows the session of `connection` by.
  std::int64_t session_of(Connection& connection) {
    return query_integer(connection, is_firebird() ? "SELECT CURRENT_CONNECTION FROM RDB$DATABASE"
                                                   : "SELECT pg_backend_pid()");
  }

  // Ends session `id` from another connection, as an administrator would.
  void end_session(std::int64_t id) {
    auto admin = db_.open_another();
    if (is_firebird()) {
      admin->execute("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " + std::to_string(id));
    } else {
      admin->query("SELECT pg_terminate_backend(" + std::to_string(id) + ")");
    }
  }

  void SetUp() override { seed_settings(db_.connection(), Settings{}); }

  TestDatabase db_{GetParam()};
};

TEST_P(LostConnection, EveryWayOfLosingItIsLost) {
  for (const Way way : {Way::network_fails, Way::server_ends_session}) {
    SCOPED_TRACE(way == Way::network_fails ? "the network fails" : "the server ends the session");
    relay::LatencyRelay relay(relay::loopback_port(db_.target()));
    // Once armed, the next thing the client sends is cut off.
    auto armed = std::make_shared<std::atomic<bool>>(false);
    relay.cut_at([armed](std::string_view) { return armed->load(); }, false);
    auto victim = open_connection(relay::through(relay, db_.target()));
    const std::int64_t session = session_of(*victim);
    victim->begin();
    victim->execute("UPDATE PARAMETROS SET PARAMETROS_ULTIMOIDNOTA = PARAMETROS_ULTIMOIDNOTA + 1");
    if (way == Way::network_fails) {
      armed->store(true);
    } else {
      end_session(session);
    }
    try {
      victim->execute("UPDATE PARAMETROS SET PARAMETROS_ULTIMOIDNOTA = PARAMETROS_ULTIMOIDNOTA + 1");
      ADD_FAILURE() << "the statement ran on a lost connection";
    } catch (const DatabaseError& error) {
      EXPECT_EQ(error.kind(), DatabaseError::Kind::lost) << error.what();
    }
    EXPECT_EQ(counter(db_.connection()), 1) << "nothing of the lost transaction stayed";
  }
}

// A commit whose answer was lost leaves nothing to roll back: the rollback
// after it says the connection is lost, as a host told so expects, never
// that the transaction was rolled back or was never there.
TEST_P(LostConnection, ARollbackAfterALostCommitIsLostToo) {
  relay::LatencyRelay relay(relay::loopback_port(db_.target()));
  auto armed = std::make_shared<std::atomic<bool>>(false);
  relay.cut_at([armed](std::string_view) { return armed->load(); }, false);
  auto victim = open_connection(relay::through(relay, db_.target()));
  victim->begin();
  victim->execute("UPDATE PARAMETROS SET PARAMETROS_ULTIMOIDNOTA = PARAMETROS_ULTIMOIDNOTA + 1");
  armed->store(true);
  for (const bool commit : {true, false}) {
    try {
      commit ? victim->commit() : victim->rollback();
      ADD_FAILURE() << (commit ? "committed" : "rolled back") << " on a lost connection";
    } catch (const DatabaseError& error) {
      EXPECT_EQ(error.kind(), DatabaseError::Kind::lost) << error.what();
    }
  }
}

// The same loss under a call of the library: a database error, which a host
// must not retry as it would a busy one.
TEST_P(LostConnection, ACallOnALostConnectionIsADatabaseErrorNotBusy) {
  relay::LatencyRelay relay(relay::loopback_port(db_.target()));
  auto armed = std::make_shared<std::atomic<bool>>(false);
  relay.cut_at([armed](std::string_view) { return armed->load(); }, false);
  char* err = nullptr;
  kovo_connection* db = kovo_open(relay::through(relay, db_.target()).c_str(), &err);
  ASSERT_NE(db, nullptr) << err;
  kovo_set_error_report_hook(kovo_error_report_silent, nullptr);
  ASSERT_EQ(kovo_begin(db, &err), KOVO_OK) << err;
  armed->store(true);
  kovo_notas nota{};
  nota.numero = 1;
  int32_t id = 0;
  EXPECT_EQ(kovo_notas_incluir(db, &nota, &id, &err), KOVO_DATABASE_ERROR);
  EXPECT_EQ(id, -1);
  ASSERT_NE(err, nullptr);
  kovo_free(err);
  kovo_set_error_report_hook(nullptr, nullptr);
  kovo_close(db);
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LostConnection);
INSTANTIATE_TEST_SUITE_P(Servers, LostConnection, ::testing::ValuesIn(server_engine_names()), EngineName());

}  // namespace
}  // namespace kovo::test
