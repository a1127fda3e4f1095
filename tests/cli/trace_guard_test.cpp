// The trace is a file of its own: never the database, its journals, its
// log or shadows, the documents or standard input, under any name; and the
// documents come from one reading of their source, whatever form standard
// input takes. The built executable, run as a process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "sql/connection.h"
#include "sql/value_reads.h"
#include "issuer_rows.h"
#include "sqlite_fixture.h"
#include "tool_process.h"

namespace kovo {
namespace {

using test::query_integer;
using test::read_file;
using test::run_shell;
using test::contains;
using test::occurrences;
using test::run_tool;
using test::TempDir;
using test::ToolRun;
using test::write_file;

constexpr const char* kDocuments = "[{\"numero\": 1}, {\"numero\": 2}]";

class TraceGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    const ToolRun run = run_tool({"init", dir.sqlite_target("erp.db")}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    write_file(dir.path() / "notas.json", kDocuments);
  }
  std::filesystem::path at(const std::string& name) const { return dir.path() / name; }

  TempDir dir;
};

// Another program holds the database open in WAL mode with 50 committed
// rows still in its log: every name of the log, its index or the journal
// is refused, and those rows stay readable.
TEST_F(TraceGuard, NoNameOfTheDatabasesFilesBecomesTheTrace) {
  auto other = open_connection(dir.sqlite_target("erp.db"));
  other->query("PRAGMA journal_mode=WAL");
  other->execute("PRAGMA wal_autocheckpoint=0");
  for (int i = 1; i <= 50; ++i) other->execute("INSERT INTO CLIENTES VALUES (" + std::to_string(i) + ", '1', '')");
  const std::string wal = read_file(at("erp.db-wal"));
  ASSERT_FALSE(wal.empty());
  std::filesystem::create_directory(at("sub"));
  std::filesystem::create_symlink("erp.db-wal", at("wal-link"));
  std::filesystem::create_hard_link(at("erp.db-wal"), at("wal-hard"));
  std::filesystem::create_symlink(at("erp.db-journal"), at("sub/journal-link"));  // points at nothing yet
  std::filesystem::create_symlink("sub/journal-link", at("journal-chain"));

  const struct {
    std::string trace;
    const char* names;
  } cases[] = {
      {"erp.db-wal", "the database's write-ahead log"},
      {"erp.db-shm", "the database's shared-memory index"},
      {"erp.db-journal", "the database's rollback journal"},
      {"wal-link", "the database's write-ahead log"},
      {"wal-hard", "the database's write-ahead log"},
      {"journal-chain", "the database's rollback journal"},
      {"sub/../erp.db", "the database ("},
      {at("erp.db-wal").string(), "the database's write-ahead log"},
  };
  // The database named through a link: its side files lie beside the file.
  std::filesystem::create_symlink("erp.db", at("link.db"));
  for (const auto& c : cases) {
    for (const bool replace : {false, true}) {
      const std::string database = replace ? "link.db" : "erp.db";
      std::vector<std::string> args{"registrar", dir.sqlite_target(database), "notas.json", "--trace", c.trace};
      if (replace) args.push_back("--replace-trace");
      const ToolRun run = run_tool(args, dir.path());
      EXPECT_EQ(run.status, 2) << c.trace;
      EXPECT_TRUE(contains(run.err, "--trace " + c.trace + " names " + c.names)) << run.err;
      EXPECT_TRUE(contains(run.err, "the trace goes to a file of its own")) << run.err;
    }
  }
  EXPECT_EQ(read_file(at("erp.db-wal")), wal) << "the log is untouched";
  EXPECT_FALSE(std::filesystem::exists(at("erp.db-journal")));
  EXPECT_EQ(query_integer(*other, "SELECT COUNT(*) FROM CLIENTES"), 50);
  auto fresh = open_connection(dir.sqlite_target("erp.db"));
  EXPECT_EQ(query_integer(*fresh, "SELECT COUNT(*) FROM CLIENTES"), 50);
  EXPECT_EQ(query_integer(*fresh, "SELECT COUNT(*) FROM NOTAS"), 0) << "no document was tried";
  EXPECT_EQ(read_string(fresh->query("PRAGMA integrity_check")->column_value(0)), "ok");
}

// The documents, by name or as standard input: however the trace names
// them, they stay whole.
TEST_F(TraceGuard, TheDocumentsAndStandardInputAreNeverTheTrace) {
  const std::string target = dir.sqlite_target("erp.db");
  const struct {
    std::string script;
    const char* names;
  } cases[] = {
      {"\"$KOVOLINK\" registrar " + target + " - --trace notas.json --replace-trace < notas.json",
       "names standard input, which holds the documents"},
      {"\"$KOVOLINK\" registrar " + target + " notas.json --trace /dev/stdin --replace-trace < notas.json",
       "names the documents' file (notas.json)"},
      {"\"$KOVOLINK\" registrar " + target + " - --trace /proc/self/fd/0 --replace-trace < notas.json",
       "names standard input, which holds the documents"},
      {"ln -f notas.json hard.json; \"$KOVOLINK\" registrar " + target + " notas.json --trace hard.json --replace-trace",
       "names the documents' file (notas.json)"},
      {"ln -sf notas.json link.json; \"$KOVOLINK\" registrar " + target + " link.json --trace notas.json --replace-trace",
       "names the documents' file (link.json)"},
      // Standard input is someone's file even when the documents are not in it.
      {"cp notas.json other.json; \"$KOVOLINK\" registrar " + target +
           " notas.json --trace other.json --replace-trace < other.json",
       "names standard input"},
  };
  for (const auto& c : cases) {
    const ToolRun run = run_shell(c.script, dir.path());
    EXPECT_EQ(run.status, 2) << c.script;
    EXPECT_TRUE(contains(run.err, c.names)) << c.script << "\n" << run.err;
    EXPECT_EQ(read_file(at("notas.json")), kDocuments) << c.script;
  }
  EXPECT_EQ(read_file(at("other.json")), kDocuments);
  auto db = open_connection(target);
  EXPECT_EQ(query_integer(*db, "SELECT COUNT(*) FROM NOTAS"), 0);
}

// A Firebird database's shadow is one of its files too.
TEST_F(TraceGuard, AFirebirdShadowIsNeverTheTrace) {
  const std::string target = "firebird:" + at("erp.fdb").string();
  ASSERT_EQ(run_tool({"init", target}, dir.path()).status, 0);
  {
    auto db = open_connection(target);
    db->execute("CREATE SHADOW 1 '" + at("erp.shd").string() + "'");
  }
  ASSERT_TRUE(std::filesystem::exists(at("erp.shd")));
  const std::string shadow = read_file(at("erp.shd"));
  for (const std::string& trace : {at("erp.shd").string(), std::string("erp.shd"), std::string("erp.fdb")}) {
    const ToolRun run =
        run_tool({"registrar", target, "notas.json", "--trace", trace, "--replace-trace"}, dir.path());
    EXPECT_EQ(run.status, 2) << trace;
    EXPECT_TRUE(contains(run.err, "names ")) << run.err;
    EXPECT_TRUE(contains(run.err, "the trace goes to a file of its own")) << run.err;
  }
  EXPECT_EQ(read_file(at("erp.shd")).size(), shadow.size());
  auto db = open_connection(target);
  EXPECT_EQ(query_integer(*db, "SELECT COUNT(*) FROM PARAMETROS"), 1);
}

// A file that holds a database is no trace, whatever its name and whoever
// uses it: another database of either engine, and a write-ahead log copied
// under a name of its own. A file another run uses (its trace, its
// documents) is no trace either while that run lasts.
TEST_F(TraceGuard, NoDatabaseAndNoFileInUseBecomesTheTrace) {
  ASSERT_EQ(run_tool({"init", dir.sqlite_target("other.db")}, dir.path()).status, 0);
  ASSERT_EQ(run_tool({"init", "firebird:" + at("other.fdb").string()}, dir.path()).status, 0);
  {
    auto wal = open_connection(dir.sqlite_target("other.db"));
    wal->query("PRAGMA journal_mode=WAL");
    wal->execute("PRAGMA wal_autocheckpoint=0");
    wal->execute("INSERT INTO CLIENTES VALUES (1, '1', '')");
    std::filesystem::copy_file(at("other.db-wal"), at("log.bak"));
  }
  const struct {
    const char* trace;
    const char* holds;
  } databases[] = {
      {"other.db", "holds an SQLite database"},
      {"other.fdb", "holds a Firebird database"},
      {"log.bak", "holds an SQLite write-ahead log"},
  };
  for (const auto& c : databases) {
    const std::string before = read_file(at(c.trace));
    const ToolRun run = run_tool(
        {"registrar", dir.sqlite_target("erp.db"), "notas.json", "--trace", c.trace, "--replace-trace"}, dir.path());
    EXPECT_EQ(run.status, 2) << c.trace;
    EXPECT_TRUE(contains(run.err, std::string("--trace ") + c.trace + " " + c.holds)) << run.err;
    EXPECT_TRUE(read_file(at(c.trace)) == before) << c.trace << " was changed";
  }

  // A run that waits for its documents on a FIFO holds its trace and
  // the documents' FIFO open.
  ASSERT_EQ(::mkfifo(at("feed").c_str(), 0600), 0);
  test::ToolProcess first({"registrar", dir.sqlite_target("erp.db"), at("feed").string(), "--trace", "first.trace"},
                          dir.path());
  const int feed = ::open(at("feed").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(feed, 0);
  // The first run has marked its trace once anyone's lock shows on it.
  const auto marked = [&] {
    const int fd = ::open(at("first.trace").c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock64 probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    const bool held = ::fcntl64(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return held;
  };
  for (int tries = 0; !marked(); ++tries) {
    ASSERT_LT(tries, 10000) << "the first run never marked its trace";
    ::usleep(1000);
  }
  const ToolRun second = run_tool(
      {"registrar", dir.sqlite_target("other.db"), "notas.json", "--trace", "first.trace", "--replace-trace"},
      dir.path());
  EXPECT_EQ(second.status, 2) << second.err;
  EXPECT_TRUE(contains(second.err, "--trace first.trace is in use by another kovolink run")) << second.err;

  ASSERT_EQ(::write(feed, kDocuments, std::strlen(kDocuments)), static_cast<ssize_t>(std::strlen(kDocuments)));
  ::close(feed);
  const ToolRun done = first.finish();
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(occurrences(read_file(at("first.trace")), "INSERT INTO NOTAS"), 2u) << "the first run's trace is whole";
  auto db = open_connection(dir.sqlite_target("erp.db"));
  EXPECT_EQ(query_integer(*db, "SELECT COUNT(*) FROM NOTAS"), 2);
  auto other = open_connection(dir.sqlite_target("other.db"));
  EXPECT_EQ(query_integer(*other, "SELECT COUNT(*) FROM NOTAS"), 0);
}

// Standard input as a pipe, a FIFO, a process substitution, /dev/stdin, or
// a file from where the shell left it: each read once, every document
// registered once.
TEST_F(TraceGuard, StandardInputIsReadOnceInEveryForm) {
  write_file(at("offset.json"), std::string("not json, skipped by the shell\n") + kDocuments);
  const std::string target = dir.sqlite_target("erp.db");
  const std::string registrar = "\"$KOVOLINK\" registrar " + target + " ";
  const std::string forms[] = {
      "cat notas.json | " + registrar + "-",
      "mkfifo f && { cat notas.json > f & } && " + registrar + "f; s=$?; rm f; exit $s",
      registrar + "<(cat notas.json)",
      registrar + "/dev/stdin < notas.json",
      "{ read -r skipped; " + registrar + "-; } < offset.json",
  };
  std::int64_t expected = 0;
  for (const std::string& form : forms) {
    const ToolRun run = run_shell(form, dir.path());
    EXPECT_EQ(run.status, 0) << form << "\n" << run.err;
    EXPECT_TRUE(contains(run.out, "2 documents: 2 registered, 0 failed")) << form << "\n" << run.out;
    expected += 2;
  }
  auto db = open_connection(target);
  EXPECT_EQ(query_integer(*db, "SELECT COUNT(*) FROM NOTAS"), expected);
}

}  // namespace
}  // namespace kovo
