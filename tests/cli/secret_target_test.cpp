// A password in a target never reaches the tool's output, whatever form
// the target takes and whatever the engine's own message quotes from it;
// the message still names the target, masked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/masked_target.h"
#include "sqlite_fixture.h"
#include "tool_process.h"

namespace kovo {
namespace {

using test::contains;
using test::occurrences;
using test::run_tool;
using test::TempDir;
using test::ToolRun;
using test::write_file;

// No server listens on port 1: every target fails, after the engine has
// read it.
TEST(SecretTarget, NoFormOfAPasswordIsShown) {
  TempDir dir;
  write_file(dir.path() / "notas.json", "[]");
  const struct {
    std::string target;
    std::vector<std::string> secrets;
  } cases[] = {
      {"postgresql://127.0.0.1:1/nfe?user=nfe@server&password=TopSecret99", {"TopSecret99"}},
      {"postgresql://nfe:Zx9:50%off@127.0.0.1:1/nfe", {"Zx9", "50%off"}},
      {"postgresql://127.0.0.1:1/nfe?password=Forbid%00den", {"Forbid"}},
      {"postgresql://127.0.0.1:1/nfe?%70assword=Encoded77", {"Encoded77"}},
      {"postgresql://127.0.0.1:1/nfe?password=Amp1&Tail2345", {"Amp1", "Tail2345"}},
      {"firebird://127.0.0.1:1//srv/nfe.fdb?PASSWORD=masterkey", {"masterkey"}},
      {"firebird://127.0.0.1:1//srv/nfe.fdb?password=Amp1&Tail2345", {"Amp1", "Tail2345"}},
      {"firebird://SYSDBA:UserInfo77@127.0.0.1:1//srv/nfe.fdb", {"UserInfo77"}},
      {"firebird:SYSDBA:UserInfo77@127.0.0.1/1:/srv/nfe.fdb", {"UserInfo77"}},
      {"host=127.0.0.1 port=1 dbname=nfe password=Keyword77", {"Keyword77"}},
      {"postgresql:host=127.0.0.1 port=1 dbname=nfe password='Key word77'", {"Key", "word77"}},
  };
  for (const auto& c : cases) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"init", c.target}, {"registrar", c.target, "notas.json"}, {"demo", c.target}}) {
      const ToolRun run = run_tool(args, dir.path());
      EXPECT_NE(run.status, 0) << c.target;
      EXPECT_TRUE(contains(run.err, masked_target(c.target) + ": ")) << args[0] << " names the target\n" << run.err;
      for (const std::string& secret : c.secrets) {
        EXPECT_FALSE(contains(run.out + run.err, secret)) << args[0] << " " << c.target << "\n" << run.err;
      }
    }
  }
}

}  // namespace
}  // namespace kovo
