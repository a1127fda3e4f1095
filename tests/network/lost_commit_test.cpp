// A commit whose answer is lost: the relay in front of the PostgreSQL test
// server cuts the connection right after the client's COMMIT, passed on to
// the server or not. The tool connects again and says what it finds, never
// "not registered" for a stored document; the C API says the outcome is
// unknown.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "kovolink.h"
#include "latency_relay.h"
#include "sql/connection.h"
#include "sqlite_fixture.h"
#include "test_engines.h"

namespace kovo::test {
namespace {

// The simple-query message of COMMIT: 'Q', its length (4 + 7), the text.
const std::string kCommit("Q\0\0\0\x0b" "COMMIT\0", 12);

struct ToolResult {
  int status = -1;
  std::string out;
};

ToolResult run_tool(const std::vector<std::string>& args, const std::string& cwd) {
  std::string command = "cd '" + cwd + "' && '" + KOVOLINK_EXE + "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  ToolResult run;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
  const int raw = ::pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

std::int64_t integer(Connection& connection, const std::string& sql) {
  const Value v = connection.query(sql)->column_value(0);
  return v.kind == Value::Kind::Integer ? v.integer : static_cast<std::int64_t>(v.real);
}

bool have_postgresql() {
  for (const std::string& name : test_engine_names()) {
    if (name == "postgresql") return true;
  }
  return false;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(LostCommit, TheToolLooksAgainAndSaysWhatItFinds) {
  if (!have_postgresql()) GTEST_SKIP() << "KOVO_TEST_POSTGRESQL names no test server";
  const struct {
    bool delivered;  // the server got the COMMIT before the cut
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
    TestTarget place("postgresql", false);
    ASSERT_EQ(run_tool({"init", place.target()}, dir.path().string()).status, 0);
    relay::LatencyRelay relay(relay::loopback_port(place.target()));
    relay.cut_at(kCommit, c.delivered);
    std::ofstream(dir.path() / "notas.json") << R"([{"numero": 1}, {"numero": 2}])";
    const ToolResult run = run_tool({"registrar", relay::through(relay, place.target()), "notas.json"},
                                    dir.path().string());
    EXPECT_EQ(run.status, c.status) << run.out;
    EXPECT_TRUE(contains(run.out, c.first_line)) << run.out;
    EXPECT_TRUE(contains(run.out, c.summary)) << run.out;
    EXPECT_FALSE(contains(run.out, "outcome unknown")) << "the server shows the old session's end";
    auto db = open_connection(place.target());
    EXPECT_EQ(integer(*db, "SELECT COUNT(*) FROM NOTAS"), c.stored);
    // What the tool reported is what is stored: document 2 has the id
    // after document 1's, or document 1's id when that was not kept.
    EXPECT_EQ(integer(*db, "SELECT NOTAS_ID FROM NOTAS WHERE NOTAS_NUMERO = 2"), c.delivered ? 2 : 1);
  }
}

TEST(LostCommit, TheCApiReportsTheCommitsOutcomeAsUnknown) {
  if (!have_postgresql()) GTEST_SKIP() << "KOVO_TEST_POSTGRESQL names no test server";
  TempDir dir;
  TestTarget place("postgresql", false);
  ASSERT_EQ(run_tool({"init", place.target()}, dir.path().string()).status, 0);
  relay::LatencyRelay relay(relay::loopback_port(place.target()));
  relay.cut_at(kCommit, true);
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
}

}  // namespace
}  // namespace kovo::test
