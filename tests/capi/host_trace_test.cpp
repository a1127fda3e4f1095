// The trace of a host's connections: the C host of examples/ with
// KOVOLINK_TRACE set writes, record for record, the tool's trace of the
// same document; kovo_set_trace refuses a file that is not a trace, and a
// trace shared by threads and processes keeps every line whole within its
// bound.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kovolink.h"
#include "sqlite_fixture.h"
#include "tool_process.h"

namespace kovo::test {
namespace {

// The document examples/c_host.c registers, as the tool reads it (the
// Pascal trace host registers it too).
const std::filesystem::path kCHostDocument = std::filesystem::path(KOVO_SOURCE_DIR) / "tests/capi/c_host_document.json";

std::vector<std::string> lines_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines with the statements' times taken out.
std::vector<std::string> untimed(std::vector<std::string> lines) {
  static const std::regex time(",\"us\":[0-9]+");
  for (std::string& line : lines) line = std::regex_replace(line, time, "");
  return lines;
}

TEST(HostTrace, TheCHostWritesTheToolsTraceOfTheSameDocument) {
  TempDir dir;
  for (const char* db : {"host.db", "tool.db"}) {
    ASSERT_EQ(run_tool({"init", dir.sqlite_target(db), "--regime", "S", "--aliqsn", "2.56"}, dir.path()).status, 0);
  }
  const ToolRun host =
      run_shell("KOVOLINK_TRACE=host.jsonl '" KOVO_C_HOST "' " + dir.sqlite_target("host.db"), dir.path());
  ASSERT_EQ(host.status, 0) << host.output();
  const ToolRun tool = run_tool(
      {"registrar", dir.sqlite_target("tool.db"), kCHostDocument.string(), "--trace", "tool.jsonl"}, dir.path());
  ASSERT_EQ(tool.status, 0) << tool.output();

  const std::vector<std::string> from_host = untimed(lines_of(dir.path() / "host.jsonl"));
  const std::vector<std::string> from_tool = untimed(lines_of(dir.path() / "tool.jsonl"));
  ASSERT_GT(from_tool.size(), 5u);
  EXPECT_EQ(from_host, from_tool);
}

class SetTrace : public ::testing::Test {
 protected:
  void TearDown() override {
    char* err = nullptr;
    EXPECT_EQ(kovo_set_trace(nullptr, 0, &err), KOVO_OK);
    kovo_free(err);
  }
  TempDir dir_;
};

TEST_F(SetTrace, AFileThatIsNoTraceIsRefusedAndKeptAsItWas) {
  ASSERT_EQ(run_tool({"init", dir_.sqlite_target("erp.db")}, dir_.path()).status, 0);
  write_file(dir_.path() / "notes.txt", "someone's notes\n");
  const std::string database = read_file(dir_.path() / "erp.db");
  struct Case {
    std::string path;
    std::int64_t limit;
    std::string message;
  };
  const Case cases[] = {
      {(dir_.path() / "erp.db").string(), 0, "holds something other than trace lines"},
      {(dir_.path() / "notes.txt").string(), 0, "holds something other than trace lines"},
      {(dir_.path() / "no-folder" / "t.jsonl").string(), 0, "cannot write the trace file"},
      {(dir_.path() / "t.jsonl").string(), 100, "limit is at least 4096 bytes"},
      {(dir_.path() / "t.jsonl").string(), -1, "cannot be negative"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    char* err = nullptr;
    EXPECT_EQ(kovo_set_trace(c.path.c_str(), c.limit, &err), KOVO_ERROR);
    ASSERT_NE(err, nullptr);
    EXPECT_NE(std::string(err).find(c.message), std::string::npos) << err;
    kovo_free(err);
  }
  EXPECT_EQ(read_file(dir_.path() / "erp.db"), database);
  EXPECT_EQ(read_file(dir_.path() / "notes.txt"), "someone's notes\n");
}

// A connection whose database the trace would be is not traced.
TEST_F(SetTrace, TheTraceIsNeverTheConnectionsDatabase) {
  const std::string db = (dir_.path() / "erp.db").string();
  char* err = nullptr;
  ASSERT_EQ(kovo_set_trace(db.c_str(), 0, &err), KOVO_OK) << err;
  ASSERT_EQ(run_tool({"init", "sqlite:" + db}, dir_.path()).status, 2) << "the empty trace file takes the name";
  std::filesystem::remove(db);
  ASSERT_EQ(run_tool({"init", "sqlite:" + db}, dir_.path()).status, 0);
  kovo_connection* connection = kovo_open(("sqlite:" + db).c_str(), &err);
  ASSERT_NE(connection, nullptr) << err;
  kovo_notas nota{};
  std::int32_t id = -1;
  EXPECT_EQ(kovo_notas_incluir(connection, &nota, &id, &err), KOVO_OK) << err;
  kovo_close(connection);
  EXPECT_EQ(run_tool({"verificar", "sqlite:" + db}, dir_.path()).status, 0);
}

// Threads of this process and other processes write into one bounded
// trace: every line whole, each file within the bound, the newest lines
// kept.
TEST_F(SetTrace, ThreadsAndProcessesShareABoundedTrace) {
  const std::filesystem::path trace = dir_.path() / "shared.jsonl";
  constexpr std::int64_t kLimit = 16384;
  char* err = nullptr;
  ASSERT_EQ(kovo_set_trace(trace.string().c_str(), kLimit, &err), KOVO_OK) << err;
  for (const char* db : {"p1.db", "p2.db"}) ASSERT_EQ(run_tool({"init", dir_.sqlite_target(db)}, dir_.path()).status, 0);
  // Other processes name the file too, with the same bound.
  const std::string others = "for db in p1.db p2.db; do KOVOLINK_TRACE='" + trace.string() +
                             "' KOVOLINK_TRACE_LIMIT=" + std::to_string(kLimit) + " '" KOVO_C_HOST
                             "' sqlite:$db >/dev/null & done; wait";
  std::thread processes([&] { EXPECT_EQ(run_shell(others, dir_.path()).status, 0); });
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([t] {
      char* error = nullptr;
      kovo_connection* db = kovo_open("sqlite::memory:", &error);
      ASSERT_NE(db, nullptr);
      for (int i = 0; i < 40; ++i) {
        kovo_notas nota{};
        nota.numero = t * 1000 + i;
        std::int32_t id = -1;
        // No tables: each call sends its first statement and fails.
        kovo_notas_incluir(db, &nota, &id, &error);
      }
      kovo_free(error);
      kovo_close(db);
    });
  }
  for (std::thread& thread : threads) thread.join();
  processes.join();

  std::vector<std::string> lines = lines_of(trace.string() + ".1");
  ASSERT_FALSE(lines.empty()) << "the trace passed its bound and moved on";
  for (const std::string& line : lines_of(trace)) lines.push_back(line);
  for (const std::string& line : lines) {
    EXPECT_TRUE(line.size() > 2 && line.front() == '{' && line.back() == '}') << line;
  }
  EXPECT_LE(std::filesystem::file_size(trace), static_cast<std::uintmax_t>(kLimit));
  EXPECT_LE(std::filesystem::file_size(trace.string() + ".1"), static_cast<std::uintmax_t>(kLimit));
  // The last failure of every thread is among the newest lines.
  const std::string all = read_file(trace.string() + ".1") + read_file(trace);
  EXPECT_NE(all.find("no such table"), std::string::npos);
}

}  // namespace
}  // namespace kovo::test
