// A commit whose answer is lost: the relay in front of a test server cuts
// the connection right after the client's commit, passed on to the server
// or not. The tool connects again and says what it finds, never "not
// registered" for a stored document; the C API says the outcome is unknown.
//
// Firebird's commit is found on the wire, which its client then sends
// unencrypted: this process and the tool it runs take their client
// settings from a Firebird root of their own ("WireCrypt = Disabled").
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commit_match.h"
#include "firebird_root.h"
#include "kovolink.h"
#include "latency_relay.h"
#include "sql/connection.h"
#include "issuer_rows.h"
#include "sqlite_fixture.h"
#include "test_engines.h"
#include "tool_process.h"

namespace kovo::test {
namespace {

// The client settings of this process and of the tools it starts, set
// before anything here loads the client (the engines are listed at start).
struct ReadableFirebirdWire {
  ReadableFirebirdWire() : root(make_firebird_root(dir.path(), "WireCrypt = Disabled\n")) {
    if (root) ::setenv("FIREBIRD", root->c_str(), 1);
  }
  TempDir dir;
  std::optional<std::filesystem::path> root;
};

const ReadableFirebirdWire& wire() {
  static const ReadableFirebirdWire settings;
  return settings;
}

[[maybe_unused]] const bool wire_settings_made = (wire(), true);

class LostCommit : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (engine_family(GetParam()) == "firebird" && !wire().root) GTEST_SKIP() << "no Firebird root to copy";
  }
  relay::LatencyRelay::ChunkMatch commit() const { return relay::document_commit(engine_family(GetParam()) == "firebird"); }
};

TEST_P(LostCommit, TheToolLooksAgainAndSaysWhatItFinds) {
  const struct {
    bool delivered;   // the server got the commit before the cut
    bool reconnects;  // the server can be reached again after it
    int status;
    const char* first_line;
    const char* summary;
    std::int64_t stored;
  } cases[] = {
      {true, true, 0,
       "document 1 (line 1): invoice 1 registered: 0 items (the answer to its commit was lost; found on "
       "connecting again)",
       "2 documents: 2 registered, 0 failed\n", 2},
      {false, true, 1, "document 1 (line 1): not registered: the connection was lost at its commit (",
       "2 documents: 1 registered, 1 failed\n", 1},
      // Nothing can tell, and nothing more can run: the run stops there.
      {true, false, 3,
       "document 1 (line 1): outcome unknown: invoice 1 may or may not be registered: the connection was lost at "
       "its commit (",
       "2 documents: 0 registered, 0 failed, 1 outcome unknown, 1 not tried (the connection to the database was "
       "lost)\n",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.delivered ? "delivered" : "dropped")
                                    << (c.reconnects ? "" : ", no connecting again"));
    TempDir dir;
    TestTarget place(GetParam(), false);
    ASSERT_EQ(run_tool({"init", place.target()}, dir.path()).status, 0);
    relay::LatencyRelay relay(relay::loopback_port(place.target()));
    relay::LatencyRelay::ChunkMatch at_commit = commit();
    if (!c.reconnects) {
      at_commit = [&relay, at_commit](std::string_view chunk) {
        const bool here = at_commit(chunk);
        if (here) relay.refuse_connections(true);
        return here;
      };
    }
    relay.cut_at(at_commit, c.delivered);
    std::ofstream(dir.path() / "notas.json") << R"([{"numero": 1}, {"numero": 2}])";
    const ToolRun run = run_tool({"registrar", relay::through(relay, place.target()), "notas.json"}, dir.path());
    const std::string said = run.output();
    EXPECT_EQ(run.status, c.status) << said;
    EXPECT_TRUE(contains(said, c.first_line)) << said;
    EXPECT_TRUE(contains(said, c.summary)) << said;
    if (c.reconnects) {
      EXPECT_FALSE(contains(said, "outcome unknown")) << "the server shows the old session's end";
    }
    auto db = open_connection(place.target());
    EXPECT_EQ(query_integer(*db, "SELECT COUNT(*) FROM NOTAS"), c.stored);
    // What the tool reported is what is stored: document 2 has the id
    // after document 1's, or document 1's id when that was not kept.
    if (c.reconnects) {
      EXPECT_EQ(query_integer(*db, "SELECT NOTAS_ID FROM NOTAS WHERE NOTAS_NUMERO = 2"), c.delivered ? 2 : 1);
    }
  }
}

// The connection lost at a statement, not at a commit: the document in hand
// fails, the run stops there, and the documents after it are not tried.
TEST_P(LostCommit, TheToolStopsWhereTheConnectionIsLost) {
  TempDir dir;
  TestTarget place(GetParam(), false);
  ASSERT_EQ(run_tool({"init", place.target()}, dir.path()).status, 0);
  relay::LatencyRelay relay(relay::loopback_port(place.target()));
  auto headers = std::make_shared<int>(0);
  relay.cut_at([headers](std::string_view chunk) {
    return chunk.find("INSERT INTO NOTAS") != std::string_view::npos && ++*headers == 2;
  }, false);
  std::ofstream(dir.path() / "notas.json") << R"([{"numero": 1}, {"numero": 2}, {"numero": 3}])";
  const ToolRun run = run_tool({"registrar", relay::through(relay, place.target()), "notas.json"}, dir.path());
  const std::string said = run.output();
  EXPECT_EQ(run.status, 1) << said;
  EXPECT_TRUE(contains(said, "document 2 (line 1): the connection to the database was lost: ")) << said;
  EXPECT_TRUE(contains(said, "3 documents: 1 registered, 1 failed, 1 not tried (the connection to the database was lost)"))
      << said;
  auto db = open_connection(place.target());
  EXPECT_EQ(query_integer(*db, "SELECT COUNT(*) FROM NOTAS"), 1);
}

TEST_P(LostCommit, TheCApiReportsTheCommitsOutcomeAsUnknown) {
  TempDir dir;
  TestTarget place(GetParam(), false);
  ASSERT_EQ(run_tool({"init", place.target()}, dir.path()).status, 0);
  relay::LatencyRelay relay(relay::loopback_port(place.target()));
  relay.cut_at(commit(), true);
  char* err = nullptr;
  kovo_connection* db = kovo_open(relay::through(relay, place.target()).c_str(), &err);
  ASSERT_NE(db, nullptr) << err;
  kovo_notas nota{};
  nota.numero = 7;
  int32_t id = -1;
  ASSERT_EQ(kovo_begin(db, &err), KOVO_OK) << err;
  ASSERT_EQ(kovo_notas_incluir(db, &nota, &id, &err), KOVO_OK) << err;
  EXPECT_EQ(kovo_commit(db, &err), KOVO_OUTCOME_UNKNOWN);
  ASSERT_NE(err, nullptr);
  kovo_free(err);
  err = nullptr;
  // Nothing is left to roll back on the broken connection.
  EXPECT_EQ(kovo_rollback(db, &err), KOVO_DATABASE_ERROR);
  kovo_free(err);
  kovo_close(db);
  // The server did commit it.
  auto check = open_connection(place.target());
  EXPECT_EQ(query_integer(*check, "SELECT COUNT(*) FROM NOTAS WHERE NOTAS_NUMERO = 7"), 1);
}

// The first chunk that carries a header's INSERT.
relay::LatencyRelay::ChunkMatch header_insert() {
  return [](std::string_view chunk) { return chunk.find("INSERT INTO NOTAS") != std::string_view::npos; };
}

// The target with a network wait of its own.
std::string with_network_wait(const std::string& target, const char* seconds) {
  return target + (target.find('?') == std::string::npos ? "?" : "&") + "network_wait=" + seconds;
}

using Clock = std::chrono::steady_clock;

// A server that goes silent (the network neither closes nor delivers)
// in the middle of a statement or of a commit: the tool gives the
// connection up after its lock wait plus its network wait, says so, and
// ends with its summary; a commit whose answer never came is looked for on
// connecting again, the old session ended.
TEST_P(LostCommit, TheToolGivesASilentServerUpAndEndsWithItsSummary) {
  const bool firebird = engine_family(GetParam()) == "firebird";
  const struct {
    const char* where;
    bool at_commit;
    bool delivered;
    int status;
    const char* first_line;
    const char* summary;
    std::int64_t stored;
  } cases[] = {
      {"statement", false, true, 1,
       "document 1 (line 1): the connection to the database was lost: header: No answer from the ",
       "2 documents: 0 registered, 1 failed, 1 not tried (the connection to the database was lost)", 0},
      {"commit", true, true, 0, "document 1 (line 1): invoice 1 registered: 0 items (the answer to its commit was lost; "
                                "found on connecting again)",
       "2 documents: 2 registered, 0 failed", 2},
      // The old session, left waiting for a commit that never came, is
      // ended on connecting again: its document is not registered, and its
      // locks hold up no other.
      {"commit, dropped", true, false, 1,
       "document 1 (line 1): not registered: the connection was lost at its commit (",
       "2 documents: 1 registered, 1 failed", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    TempDir dir;
    TestTarget place(GetParam(), false);
    ASSERT_EQ(run_tool({"init", place.target()}, dir.path()).status, 0);
    relay::LatencyRelay relay(relay::loopback_port(place.target()));
    relay.stall_at(c.at_commit ? commit() : header_insert(), c.delivered);
    std::ofstream(dir.path() / "notas.json") << R"([{"numero": 1}, {"numero": 2}])";
    const auto start = Clock::now();
    const ToolRun run = run_tool({"registrar", relay::through(relay, place.target()), "notas.json", "--lock-wait", "1",
                                  "--network-wait", "1"},
                                 dir.path());
    const auto took = Clock::now() - start;
    const std::string said = run.output();
    EXPECT_EQ(run.status, c.status) << said;
    EXPECT_TRUE(contains(said, c.first_line)) << said;
    if (!c.at_commit) {
      EXPECT_TRUE(contains(said, firebird ? "Firebird server within 2 seconds; the connection was given up"
                                          : "PostgreSQL server within 2 seconds; the connection was given up"))
          << said;
    }
    EXPECT_TRUE(contains(said, c.summary)) << said;
    // Not before the wait was over; and the run ended by itself.
    EXPECT_GE(took, std::chrono::seconds(2));
    auto db = open_connection(place.target());
    EXPECT_EQ(query_integer(*db, "SELECT COUNT(*) FROM NOTAS"), c.stored);
  }
}

// Through the C API, with the wait set in the target: a silent statement
// fails with the connection lost, a silent commit's outcome is unknown,
// and neither call hangs.
TEST_P(LostCommit, TheCApiGivesASilentServerUp) {
  for (const bool at_commit : {false, true}) {
    SCOPED_TRACE(at_commit ? "commit" : "statement");
    TempDir dir;
    TestTarget place(GetParam(), false);
    ASSERT_EQ(run_tool({"init", place.target()}, dir.path()).status, 0);
    relay::LatencyRelay relay(relay::loopback_port(place.target()));
    relay.stall_at(at_commit ? commit() : header_insert(), true);
    char* err = nullptr;
    kovo_connection* db = kovo_open(with_network_wait(relay::through(relay, place.target()), "0.5").c_str(), &err);
    ASSERT_NE(db, nullptr) << err;
    kovo_notas nota{};
    nota.numero = 7;
    int32_t id = -1;
    ASSERT_EQ(kovo_begin(db, &err), KOVO_OK) << err;
    const auto start = Clock::now();
    const int header = kovo_notas_incluir(db, &nota, &id, &err);
    const int commit = header == KOVO_OK ? kovo_commit(db, &err) : KOVO_DATABASE_ERROR;
    const auto took = Clock::now() - start;
    EXPECT_EQ(header, at_commit ? KOVO_OK : KOVO_DATABASE_ERROR);
    if (at_commit) {
      EXPECT_EQ(commit, KOVO_OUTCOME_UNKNOWN);
    }
    ASSERT_NE(err, nullptr);
    EXPECT_TRUE(contains(err, " server within ")) << err;
    EXPECT_TRUE(contains(err, " seconds; the connection was given up")) << err;
    kovo_free(err);
    err = nullptr;
    // Lock wait and network wait, 0.5 s each (Firebird counts the lock
    // wait in whole seconds).
    EXPECT_GE(took, std::chrono::milliseconds(1000));
    EXPECT_EQ(kovo_rollback(db, &err), KOVO_DATABASE_ERROR);
    kovo_free(err);
    kovo_close(db);
    auto check = open_connection(place.target());
    EXPECT_EQ(query_integer(*check, "SELECT COUNT(*) FROM NOTAS WHERE NOTAS_NUMERO = 7"), at_commit ? 1 : 0);
  }
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LostCommit);
INSTANTIATE_TEST_SUITE_P(Servers, LostCommit, ::testing::ValuesIn(server_engine_names()), EngineName());

}  // namespace
}  // namespace kovo::test
