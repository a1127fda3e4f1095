// A commit whose answer is lost: the relay in front of a test server cuts
// the connection right after the client's commit, passed on to the server
// or not. The tool connects again and says what it finds, never "not
// registered" for a stored document; the C API says the outcome is unknown.
//
// Firebird's commit is found on the wire, which its client then sends
// unencrypted: this process and the tool it runs take their client
// settings from a Firebird root of their own ("WireCrypt = Disabled").
#include <gtest/gtest.h>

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
    bool delivered;  // the server got the commit before the cut
    int status;
    const char* first_line;
    const char* summary;
    std::int64_t stored;
  } cases[] = {
      {true, 0, "document 1 (line 1): invoice 1 registered: 0 items (the answer to its commit was lost; found on "
                "connecting again)",
       "2 documents: 2 registered, 0 failed", 2},
      {false, 1, "document 1 (line 1): not registered: the connection was lost at its commit (",
       "2 documents: 1 registered, 1 failed", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.delivered ? "delivered" : "dropped");
    TempDir dir;
    TestTarget place(GetParam(), false);
    ASSERT_EQ(run_tool({"init", place.target()}, dir.path()).status, 0);
    relay::LatencyRelay relay(relay::loopback_port(place.target()));
    relay.cut_at(commit(), c.delivered);
    std::ofstream(dir.path() / "notas.json") << R"([{"numero": 1}, {"numero": 2}])";
    const ToolRun run = run_tool({"registrar", relay::through(relay, place.target()), "notas.json"}, dir.path());
    const std::string said = run.output();
    EXPECT_EQ(run.status, c.status) << said;
    EXPECT_TRUE(contains(said, c.first_line)) << said;
    EXPECT_TRUE(contains(said, c.summary)) << said;
    EXPECT_FALSE(contains(said, "outcome unknown")) << "the server shows the old session's end";
    auto db = open_connection(place.target());
    EXPECT_EQ(query_integer(*db, "SELECT COUNT(*) FROM NOTAS"), c.stored);
    // What the tool reported is what is stored: document 2 has the id
    // after document 1's, or document 1's id when that was not kept.
    EXPECT_EQ(query_integer(*db, "SELECT NOTAS_ID FROM NOTAS WHERE NOTAS_NUMERO = 2"), c.delivered ? 2 : 1);
  }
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

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LostCommit);
INSTANTIATE_TEST_SUITE_P(Servers, LostCommit, ::testing::ValuesIn(server_engine_names()), EngineName());

}  // namespace
}  // namespace kovo::test
