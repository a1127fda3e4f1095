// The tool on the test servers (a Firebird server by address, PostgreSQL):
// init, registrar and demo, with the target's password never shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "drivers/masked_target.h"
#include "sql/connection.h"
#include "issuer_rows.h"
#include "sqlite_fixture.h"
#include "test_engines.h"
#include "tool_process.h"

namespace kovo::test {
namespace {

// The password a target carries: a "password=" option, or the one of a
// URL's user information.
std::string password_of(const std::string& target) {
  if (const std::size_t option = target.find("password="); option != std::string::npos) {
    const std::size_t from = option + 9;
    return target.substr(from, target.find('&', from) - from);
  }
  const std::size_t from = target.find("://") + 3;
  const std::size_t at = target.rfind('@');
  const std::size_t colon = target.find(':', from);
  return target.substr(colon + 1, at - colon - 1);
}

class ServerTool : public ::testing::TestWithParam<std::string> {
 protected:
  // Runs the tool and checks that nothing it printed holds the password.
  ToolRun run(const std::vector<std::string>& args, const std::string& target) {
    ToolRun result = run_tool(args, dir_.path());
    const std::string secret = password_of(target);
    EXPECT_FALSE(secret.empty());
    EXPECT_FALSE(contains(result.out, secret)) << result.out;
    EXPECT_FALSE(contains(result.err, secret)) << result.err;
    return result;
  }

  TempDir dir_;
};
INSTANTIATE_TEST_SUITE_P(Servers, ServerTool, ::testing::ValuesIn(server_engine_names()), EngineName());

TEST_P(ServerTool, InitAndRegistrarCommitOrRollBackEachDocumentWhole) {
  TestTarget place(GetParam(), false);
  const std::string& target = place.target();
  ToolRun init = run({"init", target, "--contador", "10"}, target);
  ASSERT_EQ(init.status, 0) << init.err;
  EXPECT_TRUE(contains(init.out, "created " + masked_target(target) + ": next invoice id 10")) << init.out;

  // Once the tables are there, init refuses the database and changes nothing.
  init = run({"init", target, "--contador", "99"}, target);
  EXPECT_EQ(init.status, 1);

  // The second item's unit is longer than its VARCHAR(255): the engine
  // refuses it after the header and the first item went in.
  std::ofstream(dir_.path() / "notas.json") << R"([
    {"numero": 1, "itens": [{"refvenda": "A", "um": "UN"}], "parcelas": [{"parcela": 1, "valor": 5}]},
    {"numero": 2, "coo": 4, "itens": [{"refvenda": "B", "um": "UN"}, {"refvenda": "C", "um": ")" +
                                                  std::string(256, 'U') + R"("}]},
    {"numero": 3, "cupons": [{"coo": 9, "idimpressora": 3}]}
  ])";
  const ToolRun registrar = run({"registrar", target, "notas.json"}, target);
  EXPECT_EQ(registrar.status, 1);
  EXPECT_TRUE(contains(registrar.out, "document 1 (line 2): invoice 10 registered")) << registrar.out;
  EXPECT_TRUE(contains(registrar.out, "document 2 (line 3): not registered, rolled back: item 2: ")) << registrar.out;
  EXPECT_TRUE(contains(registrar.out, "document 3 (line 4): invoice 11 registered")) << registrar.out;

  auto db = open_connection(target);
  EXPECT_EQ(query_integer(*db, "SELECT COUNT(*) FROM NOTAS"), 2);
  EXPECT_EQ(query_integer(*db, "SELECT NOTAS_NUMERO FROM NOTAS WHERE NOTAS_ID = 11"), 3);
  EXPECT_EQ(query_integer(*db, "SELECT COUNT(*) FROM ITENSNOTAS"), 1);
  EXPECT_EQ(query_integer(*db, "SELECT COUNT(*) FROM CONTASNOTAS"), 1);
  EXPECT_EQ(query_integer(*db, "SELECT COUNT(*) FROM CUPOM_NFE"), 1);
  EXPECT_EQ(query_integer(*db, "SELECT PARAMETROS_ULTIMOIDNOTA FROM PARAMETROS"), 12);
  EXPECT_EQ(query_integer(*db, "SELECT COUNT(*) FROM PARAMETROS"), 1);
}

TEST_P(ServerTool, DemoRegistersTheExamplesAndShowsThem) {
  TestTarget place(GetParam(), false);
  // Only init creates the tables; the demo fills them.
  ASSERT_EQ(run({"init", place.target(), "--regime", "S", "--aliqsn", "2.56"}, place.target()).status, 0);
  const ToolRun demo = run({"demo", place.target()}, place.target());
  ASSERT_EQ(demo.status, 0) << demo.out << demo.err;
  EXPECT_TRUE(contains(demo.out, "Using the database " + masked_target(place.target()))) << demo.out;
  EXPECT_TRUE(contains(demo.out, "4 documents: 4 registered, 0 failed")) << demo.out;
  EXPECT_TRUE(contains(demo.out, "COO 4513 on printer 1")) << demo.out;
  EXPECT_TRUE(contains(demo.out, "2. due 2024-05-08  R$ 333,90")) << demo.out;
}

// Several tools on one database at once: they take turns at the invoice
// counter without a race to retry, each id is handed out once, and what the
// database holds is exactly what the tools reported.
TEST_P(ServerTool, FourToolsAtOnceRegisterEveryDocumentOnce) {
  constexpr int kTools = 4;
  constexpr int kDocuments = 40;
  TestTarget place(GetParam(), false);
  const std::string& target = place.target();
  ASSERT_EQ(run({"init", target, "--contador", "100"}, target).status, 0);
  for (int tool = 0; tool < kTools; ++tool) {
    std::ofstream file(dir_.path() / ("notas-" + std::to_string(tool) + ".json"));
    file << "[\n";
    for (int n = 1; n <= kDocuments; ++n) {
      file << "{\"numero\": " << tool * 1000 + n << ", \"itens\": [{\"refvenda\": \"A\"}]}"
           << (n < kDocuments ? ",\n" : "\n");
    }
    file << "]\n";
  }
  std::vector<std::unique_ptr<ToolProcess>> tools;
  for (int tool = 0; tool < kTools; ++tool) {
    tools.push_back(std::make_unique<ToolProcess>(
        std::vector<std::string>{"registrar", target, "notas-" + std::to_string(tool) + ".json", "-v"},
        dir_.path()));
  }
  // id -> numero, as the tools reported them.
  std::map<std::int64_t, std::int64_t> reported;
  const std::regex registered(R"(document (\d+) \(line \d+\): invoice (\d+) registered)");
  for (int tool = 0; tool < kTools; ++tool) {
    const ToolRun result = tools[tool]->finish();
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_TRUE(contains(result.out, "40 documents: 40 registered, 0 failed")) << result.out;
    // Each document's transaction queues for the counter at its begin and
    // then sees the counter its predecessor committed: none loses a race.
    EXPECT_FALSE(contains(result.out, "trying again")) << result.out;
    std::istringstream lines(result.out);
    std::string line;
    std::smatch match;
    while (std::getline(lines, line)) {
      if (!std::regex_search(line, match, registered)) continue;
      const std::int64_t id = std::stoll(match[2]);
      EXPECT_TRUE(reported.emplace(id, tool * 1000 + std::stoll(match[1])).second) << "id " << id << " twice";
    }
  }
  EXPECT_EQ(reported.size(), static_cast<std::size_t>(kTools * kDocuments));
  auto db = open_connection(target);
  for (const auto& [id, numero] : reported) {
    EXPECT_EQ(query_integer(*db, "SELECT COUNT(*) FROM NOTAS WHERE NOTAS_ID = " + std::to_string(id) +
                               " AND NOTAS_NUMERO = " + std::to_string(numero)),
              1)
        << id;
  }
  EXPECT_EQ(query_integer(*db, "SELECT COUNT(*) FROM NOTAS"), kTools * kDocuments);
  EXPECT_EQ(query_integer(*db, "SELECT COUNT(DISTINCT NOTAS_ID) FROM NOTAS"), kTools * kDocuments);
  EXPECT_EQ(query_integer(*db, "SELECT COUNT(DISTINCT NOTAS_NUMERO) FROM NOTAS"), kTools * kDocuments);
  EXPECT_EQ(query_integer(*db, "SELECT MIN(NOTAS_ID) FROM NOTAS"), 100);
  EXPECT_EQ(query_integer(*db, "SELECT MAX(NOTAS_ID) FROM NOTAS"), 100 + kTools * kDocuments - 1);
  EXPECT_EQ(query_integer(*db, "SELECT COUNT(*) FROM ITENSNOTAS"), kTools * kDocuments);
  EXPECT_EQ(query_integer(*db, "SELECT COUNT(*) FROM NOTAS N JOIN ITENSNOTAS I ON I.ITENSNOTAS_IDNOTA = N.NOTAS_ID"),
            kTools * kDocuments);
  EXPECT_EQ(query_integer(*db, "SELECT PARAMETROS_ULTIMOIDNOTA FROM PARAMETROS"), 100 + kTools * kDocuments);
}

TEST_P(ServerTool, AWrongPasswordIsRefusedWithoutShowingIt) {
  TestTarget place(GetParam(), true);
  std::string target = place.target();
  const std::string secret = password_of(target);
  target.replace(target.find(secret), secret.size(), "not-" + secret);
  std::ofstream(dir_.path() / "notas.json") << R"([{"numero": 1}])";
  const ToolRun registrar = run({"registrar", target, "notas.json"}, target);
  EXPECT_EQ(registrar.status, 2) << "an unusable target";
  EXPECT_FALSE(registrar.err.empty());
}

}  // namespace
}  // namespace kovo::test
