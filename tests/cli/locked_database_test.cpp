// A SQLite file that another process keeps locked (BEGIN IMMEDIATE, never
// committed): the tool stops the run after the stated number of documents
// in a row, instead of waiting out every document of the file.
#include <gtest/gtest.h>

#include <string>

#include "sql/connection.h"
#include "sqlite_fixture.h"
#include "tool_process.h"

namespace kovo::test {
namespace {

TEST(LockedDatabase, TheRunStopsAfterTheStatedDocumentsInARow) {
  TempDir dir;
  const std::string target = dir.sqlite_target("erp.db");
  ASSERT_EQ(run_tool({"init", target}, dir.path()).status, 0);
  std::string documents = "[";
  for (int n = 1; n <= 6; ++n) documents += (n > 1 ? ", " : "") + std::string("{\"numero\": ") + std::to_string(n) + "}";
  write_file(dir.path() / "notas.json", documents + "]");

  auto holder = open_connection(target);
  holder->begin();
  holder->execute("UPDATE PARAMETROS SET PARAMETROS_ULTIMOIDNOTA = PARAMETROS_ULTIMOIDNOTA + 1");
  const ToolRun run = run_tool({"registrar", target, "notas.json", "--lock-wait", "0", "--tries", "2",
                                "--locked-documents", "2"},
                               dir.path());
  holder->rollback();

  EXPECT_EQ(run.status, 75) << run.out << run.err;
  EXPECT_TRUE(contains(run.out, "document 1 (line 1): not registered, rolled back after 2 tries: ")) << run.out;
  EXPECT_TRUE(contains(run.out, "document 2 (line 1): not registered, rolled back after 2 tries: ")) << run.out;
  EXPECT_FALSE(contains(run.out, "document 3")) << run.out;
  EXPECT_TRUE(contains(run.out, "6 documents: 0 registered, 2 failed, 4 not tried (the database stayed locked)"))
      << run.out;
  EXPECT_TRUE(contains(run.err,
                       "kovolink: the database stayed locked: 2 documents in a row failed on other connections' "
                       "locks or updates after all their tries; the run stopped with 4 not tried"))
      << run.err;

  // Once the lock is gone the same file goes through.
  const ToolRun again = run_tool({"registrar", target, "notas.json"}, dir.path());
  EXPECT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_TRUE(contains(again.out, "6 documents: 6 registered, 0 failed")) << again.out;
}

TEST(LockedDatabase, HelpStatesTheBound) {
  TempDir dir;
  const ToolRun help = run_tool({"registrar", "--help"}, dir.path());
  ASSERT_EQ(help.status, 0);
  for (const char* part : {"--tries N", "--retry-time S", "--locked-documents N",
                           "a database that stays locked ends the run within 3 x (30 + 10)", "75 the database stayed locked"}) {
    EXPECT_TRUE(contains(help.out, part)) << part;
  }
}

}  // namespace
}  // namespace kovo::test
