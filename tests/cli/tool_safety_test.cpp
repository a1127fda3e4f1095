// What the tool must never do, whatever it is given: leave a half-made
// database, create one outside `init`, overwrite a file it did not make,
// go on after it could not write what it did, or stop on Ctrl-C without
// saying where it stopped. The built executable, run as a process.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sql/connection.h"
#include "issuer_rows.h"
#include "sqlite_fixture.h"
#include "tool_process.h"

namespace kovo {
namespace {

using test::query_integer;
using test::read_file;
using test::contains;
using test::occurrences;
using test::run_tool;
using test::TempDir;
using test::ToolProcess;
using test::ToolRun;
using test::write_file;


// The names in a folder, the tool's own capture files left out.
std::vector<std::string> folder_names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".tool-", 0) != 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class ToolSafety : public ::testing::Test {
 protected:
  std::string sqlite(const std::string& name) const { return dir.sqlite_target(name); }
  std::string firebird(const std::string& name) const { return "firebird:" + (dir.path() / name).string(); }

  void init(const std::string& target, const std::vector<std::string>& options = {}) {
    std::vector<std::string> args{"init", target};
    args.insert(args.end(), options.begin(), options.end());
    const ToolRun run = run_tool(args, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
  }

  TempDir dir;
};

// The engines a database file can be made on, as target texts.
std::vector<std::string> file_engines() { return {"sqlite", "firebird"}; }

TEST_F(ToolSafety, TwoInitsAtOnceLeaveOneCompleteDatabase) {
  for (int round = 0; round < 8; ++round) {
    const std::string target = sqlite("race" + std::to_string(round) + ".db");
    ToolProcess first({"init", target, "--contador", "5"}, dir.path());
    ToolProcess second({"init", target, "--contador", "7"}, dir.path());
    const ToolRun a = first.finish();
    const ToolRun b = second.finish();
    ASSERT_EQ((a.status == 0) + (b.status == 0), 1) << a.err << b.err;
    const ToolRun& refused = a.status == 0 ? b : a;
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(contains(refused.err, "already exists")) << refused.err;
    auto db = open_connection(target);
    EXPECT_EQ(query_integer(*db, "SELECT PARAMETROS_ULTIMOIDNOTA FROM PARAMETROS"), a.status == 0 ? 5 : 7);
    EXPECT_EQ(query_integer(*db, "SELECT COUNT(*) FROM NOTAS"), 0);
  }
  // Nothing but the databases: no temporary file of either run.
  EXPECT_EQ(folder_names(dir.path()).size(), 8u);
}

// A file-size limit stands for a full disk (the write fails) or, when the
// signal it raises is not ignored, for a kill in the middle of writing. The
// limit (in the shell's 512-byte blocks) is below each engine's new
// database, and for Firebird above the 1 MiB shared files its engine maps.
TEST_F(ToolSafety, AnInitThatFailsOrIsKilledLeavesNothingThatBlocksARetry) {
  for (const std::string& engine : file_engines()) {
    SCOPED_TRACE(engine);
    const std::string target = engine == "sqlite" ? sqlite("full.db") : firebird("full.fdb");
    const std::filesystem::path file = dir.path() / (engine == "sqlite" ? "full.db" : "full.fdb");
    const std::string limit = std::string("ulimit -f ") + (engine == "sqlite" ? "8" : "3000") + " && ";

    const ToolRun full = run_tool({"init", target}, dir.path(), {}, "trap '' XFSZ && " + limit);
    EXPECT_EQ(full.status, 1) << full.out << full.err;
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(folder_names(dir.path()).empty()) << "a failed init removes its temporary file";

    const ToolRun killed = run_tool({"init", target}, dir.path(), {}, limit);
    EXPECT_EQ(killed.status, 128 + SIGXFSZ) << "killed by the file-size signal, as the shell reports it";
    EXPECT_FALSE(std::filesystem::exists(file));

    init(target, {"--contador", "3"});
    auto db = open_connection(target);
    EXPECT_EQ(query_integer(*db, "SELECT PARAMETROS_ULTIMOIDNOTA FROM PARAMETROS"), 3);
    db.reset();
    // Remove what the killed run left, for the next engine's count.
    for (const std::string& name : folder_names(dir.path())) std::filesystem::remove(dir.path() / name);
  }
}

TEST_F(ToolSafety, OnlyInitCreatesADatabase) {
  write_file(dir.path() / "notas.json", "[{}]");
  const struct {
    std::vector<std::string> args;
    const char* file;
  } cases[] = {
      {{"registrar", sqlite("missing.db"), "notas.json"}, "missing.db"},
      {{"registrar", firebird("missing.fdb"), "notas.json"}, "missing.fdb"},
      {{"demo", sqlite("missing.db")}, "missing.db"},
      {{"demo", firebird("missing.fdb")}, "missing.fdb"},
  };
  for (const auto& c : cases) {
    const ToolRun run = run_tool(c.args, dir.path());
    EXPECT_EQ(run.status, 2) << c.args[1];
    EXPECT_TRUE(contains(run.err, "database not found: create it with `kovolink init`")) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / c.file)) << c.args[1];
  }
}

TEST_F(ToolSafety, ADatabaseWithoutTheSchemaIsReportedOnce) {
  write_file(dir.path() / "notas.json", "[{}, {}, {}]");
  write_file(dir.path() / "empty.db", "");
  open_connection(sqlite("other.db"))->execute("CREATE TABLE PARAMETROS (X INTEGER)");
  for (const char* name : {"empty.db", "other.db"}) {
    const ToolRun run = run_tool({"registrar", sqlite(name), "notas.json"}, dir.path());
    EXPECT_EQ(run.status, 2) << name;
    EXPECT_EQ(occurrences(run.err, "not an issuer database"), 1u) << run.err;
    EXPECT_EQ(run.out, "") << "no document was tried";
  }
}

// The demo's database is where users register more: a later demo never
// removes it, open or not, nor a file that lies where its next name would;
// it makes a fresh one under the first free name.
TEST_F(ToolSafety, TheDemoNeverRemovesADatabase) {
  ASSERT_EQ(run_tool({"demo"}, dir.path()).status, 0);
  write_file(dir.path() / "notas.json", "[{\"numero\": 7}]");
  ASSERT_EQ(run_tool({"registrar", sqlite("kovolink-demo.db"), "notas.json"}, dir.path()).status, 0);
  auto held = open_connection(sqlite("kovolink-demo.db"));
  write_file(dir.path() / "kovolink-demo-2.db-journal", "someone's journal");

  const ToolRun again = run_tool({"demo"}, dir.path());
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(contains(again.out, "Created the database sqlite:kovolink-demo-3.db")) << again.out;
  EXPECT_EQ(query_integer(*held, "SELECT COUNT(*) FROM NOTAS"), 5) << "the four examples and the one registered since";
  EXPECT_EQ(read_file(dir.path() / "kovolink-demo-2.db-journal"), "someone's journal");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "kovolink-demo-2.db"));

  // init too leaves a journal or log alone, which the engine would replay
  // into the new database.
  write_file(dir.path() / "new.db-wal", "someone's log");
  const ToolRun init_run = run_tool({"init", sqlite("new.db")}, dir.path());
  EXPECT_EQ(init_run.status, 2);
  EXPECT_TRUE(contains(init_run.err, "new.db-wal' exists beside the new database")) << init_run.err;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "new.db"));
  EXPECT_EQ(read_file(dir.path() / "new.db-wal"), "someone's log");
}

TEST_F(ToolSafety, TheTraceNeverOverwritesWhatItWasNotToldTo) {
  init(sqlite("erp.db"));
  write_file(dir.path() / "notas.json", "[{\"numero\": 1}]");
  write_file(dir.path() / "old.trace", "keep me");
  const std::string db_file = (dir.path() / "erp.db").string();
  const std::string db_bytes = read_file(db_file);

  const struct {
    std::vector<std::string> options;
    const char* message;
  } refused[] = {
      {{"--trace", "old.trace"}, "the trace file old.trace exists; give --replace-trace to overwrite it"},
      {{"--trace", db_file, "--replace-trace"}, "names the database"},
      {{"--trace", "notas.json", "--replace-trace"}, "names the documents' file"},
      {{"--replace-trace"}, "--replace-trace goes with --trace"},
      // An option refused after --trace leaves the old trace as it was.
      {{"--trace", "old.trace", "--replace-trace", "--tries", "0"}, "--tries takes 1 to 1000"},
      {{"--trace", "old.trace", "--replace-trace", "--retry-time", "-1"}, "--retry-time takes 0 to 86400 seconds"},
      {{"--trace", "old.trace", "--replace-trace", "--locked-documents", "-1"}, "--locked-documents takes 0 or more"},
      {{"--trace", "old.trace", "--replace-trace", "--lock-wait", "x"}, "--lock-wait expects a number"},
  };
  for (const auto& c : refused) {
    std::vector<std::string> args{"registrar", sqlite("erp.db"), "notas.json"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolRun run = run_tool(args, dir.path());
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_TRUE(contains(run.err, c.message)) << run.err;
  }
  EXPECT_EQ(read_file(dir.path() / "old.trace"), "keep me");
  EXPECT_EQ(read_file(dir.path() / "notas.json"), "[{\"numero\": 1}]");
  EXPECT_EQ(read_file(db_file), db_bytes);

  const ToolRun replaced =
      run_tool({"registrar", sqlite("erp.db"), "notas.json", "--trace", "old.trace", "--replace-trace"}, dir.path());
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_TRUE(contains(read_file(dir.path() / "old.trace"), "{\"op\":\"open\"")) << "overwritten when told to";
}

// Documents past the spool's memory share go to a file in TMPDIR: a
// roomy TMPDIR takes them, one that cannot be used is named, and nothing
// is registered from a file that could not be kept.
TEST_F(ToolSafety, TheSpoolGoesWhereTmpdirSays) {
  init(sqlite("erp.db"));
  std::string documents = "[";
  for (int n = 1; n <= 5; ++n) {
    documents += (n > 1 ? ", " : "") + std::string("{\"numero\": ") + std::to_string(n) + ", \"obsadicionais\": \"" +
                 std::string(1 << 20, 'a') + "\"}";
  }
  write_file(dir.path() / "notas.json", documents + "]");
  std::filesystem::create_directory(dir.path() / "spool");

  const ToolRun missing = run_tool({"registrar", sqlite("erp.db"), "notas.json", "--quiet"}, dir.path(), {},
                                   "export TMPDIR=\"$PWD/missing\" && ");
  EXPECT_EQ(missing.status, 2) << missing.err;
  EXPECT_TRUE(contains(missing.err, "cannot make a temporary file in " + (dir.path() / "missing").string()))
      << missing.err;
  auto db = open_connection(sqlite("erp.db"));
  EXPECT_EQ(query_integer(*db, "SELECT COUNT(*) FROM NOTAS"), 0);

  const ToolRun roomy = run_tool({"registrar", sqlite("erp.db"), "notas.json", "--quiet"}, dir.path(), {},
                                 "export TMPDIR=\"$PWD/spool\" && ");
  EXPECT_EQ(roomy.status, 0) << roomy.err;
  EXPECT_EQ(query_integer(*db, "SELECT COUNT(*) FROM NOTAS"), 5);
}

TEST_F(ToolSafety, AWriteFailureStopsTheRunAfterRollingBackTheDocumentInHand) {
  init(sqlite("erp.db"));
  write_file(dir.path() / "notas.json", "[{\"numero\": 1}, {\"numero\": 2}]");

  // The trace on a full device: the first statement's line fails, inside
  // the first document.
  const ToolRun trace = run_tool(
      {"registrar", sqlite("erp.db"), "notas.json", "--trace", "/dev/full", "--replace-trace"}, dir.path());
  EXPECT_EQ(trace.status, 2);
  EXPECT_TRUE(contains(trace.err, "cannot write the trace file: No space left on device")) << trace.err;
  EXPECT_TRUE(contains(trace.err, "the run stopped at document 1 (line 1), rolled back")) << trace.err;
  EXPECT_TRUE(contains(trace.err, "2 documents: 0 registered, 0 failed, 2 not tried (the output failed)")) << trace.err;
  {
    auto db = open_connection(sqlite("erp.db"));
    EXPECT_EQ(query_integer(*db, "SELECT COUNT(*) FROM NOTAS"), 0);
    EXPECT_EQ(query_integer(*db, "SELECT PARAMETROS_ULTIMOIDNOTA FROM PARAMETROS"), 1) << "the counter rolled back too";
  }

  // The document lines on a full device, then into a closed pipe: the
  // first document is committed before its line, the second is not tried.
  // Something was registered, so the status is 1, not 2 ("nothing was
  // registered"), and the summary counts what is stored.
  ToolProcess to_full({"registrar", sqlite("erp.db"), "notas.json"}, dir.path(), "/dev/full");
  const ToolRun full = to_full.finish();
  EXPECT_EQ(full.status, 1);
  EXPECT_TRUE(contains(full.err, "cannot write standard output: No space left on device")) << full.err;
  EXPECT_TRUE(contains(full.err, "document 1 (line 1), registered before its line could be written")) << full.err;
  EXPECT_TRUE(contains(full.err, "2 documents: 1 registered, 0 failed, 1 not tried (the output failed)")) << full.err;

  ToolProcess piped({"registrar", sqlite("erp.db"), "notas.json"}, dir.path());
  piped.close_output();
  const ToolRun closed = piped.finish();
  EXPECT_EQ(closed.status, 1);
  EXPECT_TRUE(contains(closed.err, "cannot write standard output: Broken pipe")) << closed.err;
  EXPECT_TRUE(contains(closed.err, "2 documents: 1 registered, 0 failed, 1 not tried (the output failed)"))
      << closed.err;

  auto db = open_connection(sqlite("erp.db"));
  EXPECT_EQ(query_integer(*db, "SELECT COUNT(*) FROM NOTAS"), 2) << "one document per run, each as its line failed";
}

// Ctrl-C: the run ends after the document in hand with its summary. The
// test reads no output until it has signalled, so the tool, blocked on a
// full pipe long before its last document, cannot finish first.
TEST_F(ToolSafety, CtrlCPrintsTheSummaryAndExitsWith130) {
  init(sqlite("erp.db"));
  std::string file = "[";
  constexpr int kDocuments = 3000;
  for (int i = 0; i < kDocuments; ++i) file += std::string(i ? "," : "") + "{\"numero\": " + std::to_string(i) + "}";
  write_file(dir.path() / "notas.json", file + "]");

  ToolProcess run({"registrar", sqlite("erp.db"), "notas.json"}, dir.path());
  EXPECT_TRUE(contains(run.read_line(), "document 1 (line 1): invoice 1 registered")) << "the handler is in place";
  run.signal(SIGINT);
  const ToolRun done = run.finish();
  EXPECT_EQ(done.status, 130) << done.err;
  EXPECT_TRUE(contains(done.out, " not tried (interrupted)\n")) << done.out.substr(done.out.size() - 200);

  auto db = open_connection(sqlite("erp.db"));
  const std::int64_t stored = query_integer(*db, "SELECT COUNT(*) FROM NOTAS");
  EXPECT_LT(stored, kDocuments);
  EXPECT_TRUE(contains(done.out, std::to_string(kDocuments) + " documents: " + std::to_string(stored) +
                                     " registered, 0 failed, " + std::to_string(kDocuments - stored) +
                                     " not tried (interrupted)"))
      << done.out.substr(done.out.size() - 200);
}

// Another connection holds the write lock for the whole run: each document
// waits --lock-wait, is retried with growing pauses, and is reported.
TEST_F(ToolSafety, ALockHeldElsewhereEndsInAReportedFailureAfterTheRetries) {
  init(sqlite("erp.db"));
  write_file(dir.path() / "notas.json", "[{\"numero\": 1}]");
  auto holder = open_connection(sqlite("erp.db"));
  holder->begin();
  const ToolRun run = run_tool({"registrar", sqlite("erp.db"), "notas.json", "--lock-wait", "0", "--tries", "5", "-v"},
                              dir.path());
  holder->rollback();
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(occurrences(run.out, "trying again in"), 4u) << run.out;
  EXPECT_TRUE(contains(run.out, "(try 5 of 5)")) << run.out;
  EXPECT_TRUE(contains(run.out, "document 1 (line 1): not registered, rolled back after 5 tries: ")) << run.out;
  EXPECT_TRUE(contains(run.out, "database is locked")) << run.out;
}

TEST_F(ToolSafety, WarningsSayWhatTheDatabaseDidNotGetAsWritten) {
  init(sqlite("erp.db"), {"--regime", "S", "--aliqsn", "2"});
  write_file(dir.path() / "notas.json", R"([
    {"numero": 1, "cnpjcpf": "111", "cnpjtransp": "222", "obs6": "mine", "obs7": "mine too",
     "consumidorfinal": "1", "basecreditoicms": 100,
     "itens": [{"refvenda": "NONE", "aliqsn": 1.25, "valorsn": 3}, {"refvenda": ""}]},
    {"numero": 2}
  ])");
  const char* const kWarnings[] = {
      "  warning: customer \"111\" not found: stored with customer id 0\n",
      "  warning: carrier \"222\" not found: stored with carrier id 0\n",
      "  warning: obs7 replaced by the Simples Nacional remark (the company's regime is S)\n",
      "  warning: obs6 replaced by the ICMS credit remark (the company's regime is S)\n",
      "  warning: item 1: product \"NONE\" not found: stored with product id 0\n",
      "  warning: item 1: aliqsn and valorsn are never stored: the Simples Nacional credit comes from the settings\n",
  };
  const ToolRun verbose = run_tool({"registrar", sqlite("erp.db"), "notas.json", "--verbose"}, dir.path());
  EXPECT_EQ(verbose.status, 0) << verbose.err;
  for (const char* warning : kWarnings) EXPECT_TRUE(contains(verbose.out, warning)) << warning << verbose.out;
  EXPECT_TRUE(contains(verbose.out, "2 documents: 2 registered, 0 failed, 6 warnings\n")) << verbose.out;

  const ToolRun plain = run_tool({"registrar", sqlite("erp.db"), "notas.json"}, dir.path());
  EXPECT_FALSE(contains(plain.out, "warning:")) << plain.out;
  EXPECT_TRUE(contains(plain.out, "2 documents: 2 registered, 0 failed, 6 warnings (--verbose shows them)\n"))
      << plain.out;

  // Quiet: nothing for the registered documents, the summary for the warnings.
  const ToolRun quiet = run_tool({"registrar", sqlite("erp.db"), "notas.json", "-q"}, dir.path());
  EXPECT_EQ(quiet.out, "2 documents: 2 registered, 0 failed, 6 warnings (--verbose shows them)\n");
  write_file(dir.path() / "clean.json", "[{\"numero\": 3}]");
  const ToolRun clean = run_tool({"registrar", sqlite("erp.db"), "clean.json", "--quiet"}, dir.path());
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.out, "");
}

TEST_F(ToolSafety, EveryHelpStatesTheExitCodes) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"init", "--help"}, {"registrar", "--help"}, {"cfop", "--help"}, {"demo", "--help"}}) {
    const ToolRun run = run_tool(args, dir.path());
    EXPECT_EQ(run.status, 0);
    std::string text = run.out;
    std::replace(text.begin(), text.end(), '\n', ' ');
    EXPECT_TRUE(contains(text, "Exit status: 0 ")) << args[0];
    EXPECT_TRUE(contains(text, "; 1 ") || args[0] == "cfop") << args[0];
    EXPECT_TRUE(contains(text, "; 2 the command line")) << args[0];
  }
  const ToolRun registrar = run_tool({"registrar", "--help"}, dir.path());
  EXPECT_TRUE(contains(registrar.out, "A document\nis tried at most --tries times")) << "the retries are explained";
  EXPECT_TRUE(contains(registrar.out, "130 interrupted by Ctrl-C"));
}

}  // namespace
}  // namespace kovo
