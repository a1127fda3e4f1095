// A Firebird server that stops in the middle of a run ends the run there,
// with the documents after it not tried, instead of failing each of them
// on a connection that is gone. The server is the test's own (the shared
// test servers must stay up), started and stopped by the project's script.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "sqlite_fixture.h"
#include "tool_process.h"

namespace kovo {
namespace {

using test::read_file;
using test::contains;
using test::occurrences;
using test::run_tool;
using test::TempDir;
using test::ToolProcess;
using test::ToolRun;
using test::write_file;

// A private Firebird server in `dir`, stopped when this goes, also when
// the test fails.
class OwnFirebirdServer {
 public:
  explicit OwnFirebirdServer(const std::filesystem::path& dir) : dir_(dir) {
    const std::string script = std::string(KOVO_SOURCE_DIR) + "/scripts/servers/firebird.sh";
    started_ = std::system(("'" + script + "' start '" + dir_.string() + "' >/dev/null").c_str()) == 0;
    std::ifstream env(dir_ / "firebird.env");
    std::string line;
    std::getline(env, line);
    // export KOVO_TEST_FIREBIRD_SERVER='firebird://127.0.0.1:PORT/?user=SYSDBA&password=...'
    const auto open = line.find('\'');
    prefix_ = open == std::string::npos ? "" : line.substr(open + 1, line.rfind('\'') - open - 1);
  }
  ~OwnFirebirdServer() {
    const std::string script = std::string(KOVO_SOURCE_DIR) + "/scripts/servers/firebird.sh";
    [[maybe_unused]] const int ignored = std::system(("'" + script + "' stop '" + dir_.string() + "'").c_str());
  }
  bool started() const { return started_ && !prefix_.empty(); }
  // The target of database file `path` on this server.
  std::string target(const std::string& path) const {
    const auto question = prefix_.find("/?");
    return prefix_.substr(0, question) + "/" + path + prefix_.substr(question + 1);
  }
  void kill_now() const {
    std::ifstream pid_file(dir_ / "firebird.pid");
    long pid = 0;
    pid_file >> pid;
    if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
  }

 private:
  std::filesystem::path dir_;
  bool started_ = false;
  std::string prefix_;
};

TEST(LostServer, AFirebirdServerThatStopsEndsTheRun) {
  if (!std::filesystem::exists("/usr/sbin/firebird")) GTEST_SKIP() << "no Firebird server installed";
  TempDir dir;
  OwnFirebirdServer server(dir.path() / "server");
  ASSERT_TRUE(server.started());
  const std::string target = server.target((dir.path() / "lost.fdb").string());
  const ToolRun init = run_tool({"init", target}, dir.path());
  ASSERT_EQ(init.status, 0) << init.err;
  std::string file = "[";
  constexpr int kDocuments = 2000;
  for (int i = 1; i <= kDocuments; ++i) file += std::string(i > 1 ? "," : "") + "{\"numero\": " + std::to_string(i) + "}";
  write_file(dir.path() / "notas.json", file + "]");

  ToolProcess run({"registrar", target, "notas.json"}, dir.path());
  for (int registered = 0; registered < 3;) {
    const std::string line = run.read_line();
    ASSERT_FALSE(line.empty()) << "the run ended before the server was stopped";
    if (contains(line, " registered: ")) ++registered;
  }
  server.kill_now();
  const ToolRun done = run.finish();
  // The kill lands in some statement of the document in hand, or in its
  // commit: then whether it was stored cannot be told (exit status 3),
  // else it failed (1). Either way that one document says so, and no
  // other fails one by one.
  const std::size_t unknown = occurrences(done.out, ": outcome unknown: ");
  const std::size_t lost = occurrences(done.out, "the connection to the database was lost: ");
  EXPECT_EQ(unknown + lost, 1u) << done.out;
  EXPECT_EQ(done.status, unknown == 1 ? 3 : 1) << done.err;
  EXPECT_LE(occurrences(done.out, "not registered"), 1u) << "no document fails one by one on a lost connection";
  EXPECT_TRUE(contains(done.out, "not tried (the connection to the database was lost)")) << done.out;
}

}  // namespace
}  // namespace kovo
