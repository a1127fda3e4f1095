// The drivers across a network, through the latency relay in front of the
// test servers: the statement texts on the wire are the very texts of the
// trace, and each kind of statement costs the round trips its protocol
// allows and no more.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "drivers/firebird_connection.h"
#include "drivers/firebird_target.h"
#include "invoice_args.h"
#include "issuer_rows.h"
#include "latency_relay.h"
#include "operations.h"
#include "recording_connection.h"
#include "test_engines.h"
#include "wire_statements.h"

namespace kovo::test {
namespace {

class AcrossTheNetwork : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    seed_settings(db_.connection(), full_settings(40));
    seed_lookups(db_.connection());
    relay_.record_client_bytes(true);
    const std::string target = relay::through(relay_, db_.target());
    if (is_firebird()) {
      // Unencrypted, so that the texts can be read off the wire.
      FirebirdTarget firebird = parse_firebird_target(target.substr(target.find(':') + 1));
      firebird.client_config = "WireCrypt = Disabled";
      connection_ = std::make_unique<FirebirdConnection>(firebird, true);
    } else {
      connection_ = open_connection(target);
    }
  }

  bool is_firebird() const { return engine_family(GetParam()) == "firebird"; }

  // Runs `work` and returns the round trips it took.
  std::uint64_t round_trips(const std::function<void()>& work) {
    const std::uint64_t before = relay_.counts().round_trips;
    work();
    return relay_.counts().round_trips - before;
  }

  std::string client_stream() const {
    const std::vector<std::string> streams = relay_.client_streams();
    EXPECT_EQ(streams.size(), 1u);
    return streams.empty() ? std::string() : streams.back();
  }

  TestDatabase db_{GetParam()};
  relay::LatencyRelay relay_{relay::loopback_port(db_.target())};
  std::unique_ptr<Connection> connection_;
};

TEST_P(AcrossTheNetwork, TheTextsOnTheWireAreTheTracesTexts) {
  RecordingConnection trace(*connection_);
  const std::uint64_t trips = round_trips([&] {
    trace.begin();
    const std::int32_t id = incluir_notas(&trace, full_header());
    ASSERT_GT(id, 0);
    ASSERT_TRUE(incluir_itensnotas(&trace, full_item(id)));
    ASSERT_TRUE(incluir_itensnotas(&trace, full_item(id)));
    ASSERT_TRUE(incluir_contasnotas(&trace, instalment(id, 1)));
    ASSERT_TRUE(incluir_cupom(&trace, coupon(id)));
    trace.commit();
  });
  const std::vector<RecordedStatement>& statements = trace.statements();
  ASSERT_GT(statements.size(), 10u);
  const std::string stream = client_stream();

  if (!is_firebird()) {
    // One simple query per statement, begin and commit around them (after
    // the session's settings).
    std::vector<std::string> wire = postgresql_queries(stream);
    const auto begin = std::find(wire.begin(), wire.end(), "BEGIN ISOLATION LEVEL READ COMMITTED");
    ASSERT_NE(begin, wire.end());
    wire.erase(wire.begin(), begin + 1);
    ASSERT_EQ(wire.size(), statements.size() + 1);
    for (std::size_t i = 0; i < statements.size(); ++i) EXPECT_EQ(wire[i], statements[i].text) << i;
    EXPECT_EQ(wire.back(), "COMMIT");
    EXPECT_EQ(trips, statements.size() + 2);
    return;
  }

  // Every execute goes as an execute immediate; a query is prepared the
  // first time its text comes in the transaction and only run after that.
  std::vector<WireStatement> expected;
  std::set<std::string> prepared;
  std::uint64_t expected_trips = 2;  // start and commit
  for (const RecordedStatement& s : statements) {
    if (s.kind == RecordedStatement::Kind::Execute) {
      expected.push_back({WireStatement::Kind::ExecuteImmediate, s.text});
      expected_trips += 1;
    } else if (prepared.insert(s.text).second) {
      expected.push_back({WireStatement::Kind::Prepare, s.text});
      expected_trips += 2;
    } else {
      expected_trips += 1;
    }
  }
  ASSERT_LT(expected.size(), statements.size()) << "the invoice repeats a query";
  const std::vector<WireStatement> wire = firebird_statements(stream);
  ASSERT_EQ(wire.size(), expected.size());
  for (std::size_t i = 0; i < wire.size(); ++i) {
    EXPECT_EQ(wire[i].kind, expected[i].kind) << i;
    EXPECT_EQ(wire[i].text, expected[i].text) << i;
  }
  EXPECT_EQ(trips, expected_trips);
}

// Round trips of each kind of statement: PostgreSQL's simple query protocol
// takes one for anything; Firebird one for begin, commit and a statement run
// for no row, two for a query's first run in a transaction (its columns must
// be described before its row can be fetched) and one after that.
TEST_P(AcrossTheNetwork, EachKindOfStatementTakesItsFloorOfRoundTrips) {
  Connection& c = *connection_;
  const std::string settings = "SELECT PARAMETROS_ULTIMOIDNOTA FROM PARAMETROS";
  const std::string nothing = "SELECT CUPOM_NFE_COO FROM CUPOM_NFE WHERE CUPOM_NFE_IDNOTA = 999";
  const std::string insert = "INSERT INTO CUPOM_NFE (CUPOM_NFE_IDNOTA, CUPOM_NFE_COO, CUPOM_NFE_IDIMPRESSORA) VALUES (1, 2, 3)";
  const std::string update = "UPDATE PARAMETROS SET PARAMETROS_ULTIMOIDNOTA = PARAMETROS_ULTIMOIDNOTA + 1";
  struct Step {
    const char* what;
    std::function<void()> run;
    std::uint64_t firebird;
    std::uint64_t postgresql;
  };
  const Step steps[] = {
      {"begin", [&] { c.begin(); }, 1, 1},
      {"insert", [&] { c.execute(insert); }, 1, 1},
      {"update", [&] { c.execute(update); }, 1, 1},
      {"a query's first run", [&] { EXPECT_EQ(c.query(settings)->column_value(0).integer, 41); }, 2, 1},
      {"the same query again", [&] { EXPECT_EQ(c.query(settings)->column_value(0).integer, 41); }, 1, 1},
      {"a query finding no row", [&] { EXPECT_FALSE(c.query(nothing)->has_row()); }, 2, 1},
      {"commit", [&] { c.commit(); }, 1, 1},
      {"the query in the next transaction", [&] { c.begin(); c.query(settings); c.commit(); }, 4, 3},
      {"a delete on its own", [&] { c.execute("DELETE FROM CUPOM_NFE"); }, 3, 1},
      {"a query on its own", [&] { EXPECT_FALSE(c.query(nothing)->has_row()); }, 4, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(round_trips(step.run), is_firebird() ? step.firebird : step.postgresql);
  }
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(AcrossTheNetwork);
INSTANTIATE_TEST_SUITE_P(Servers, AcrossTheNetwork, ::testing::ValuesIn(server_engine_names()), EngineName());

}  // namespace
}  // namespace kovo::test
