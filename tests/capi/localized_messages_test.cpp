// Messages of a PostgreSQL server that speaks Spanish, and of a host whose
// locale is Brazilian Portuguese: the C interface hands every one over in
// Windows-1252, at connecting as in a session, and the tool writes them as
// UTF-8. The server is scripts/servers/'s localized one.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "conversions/windows1252.h"
#include "kovolink.h"
#include "sql/connection.h"
#include "sqlite_fixture.h"
#include "tool_process.h"

namespace kovo {
namespace {

using test::contains;
using test::run_tool;
using test::TempDir;
using test::ToolRun;

// "postgresql://kovo:PASSWORD@127.0.0.1:PORT/kovo" of the localized server,
// with `database`, `password` or `port` in place of its own when given.
std::string localized_target(const std::string& database = {}, const std::string& password = {},
                             const std::string& port = {}) {
  const char* server = std::getenv("KOVO_TEST_POSTGRESQL_LOCALIZED");
  if (server == nullptr) return {};
  std::string target = server;
  const std::size_t colon = target.find(':', std::string("postgresql://").size());
  const std::size_t at = target.find('@');
  const std::size_t port_colon = target.find(':', at);
  const std::size_t slash = target.find('/', at);
  if (!database.empty()) target = target.substr(0, slash + 1) + database;
  if (!port.empty()) target.replace(port_colon + 1, slash - port_colon - 1, port);
  if (!password.empty()) target.replace(colon + 1, at - colon - 1, password);
  return target;
}

// A database of its own on the localized server, so that tests run at once
// do not meet.
std::string fresh_database(const std::string& name) {
  const std::string database = name + "_" + std::to_string(getpid());
  open_connection(localized_target())->execute("CREATE DATABASE " + database + " TEMPLATE template0");
  return localized_target(database);
}

// The host's locale, as an ERP that calls setlocale sets it, for the test.
class BrazilianHost {
 public:
  BrazilianHost() {
    if (const char* locales = std::getenv("KOVO_TEST_LOCALES")) setenv("LOCPATH", locales, 1);
    ok_ = std::setlocale(LC_ALL, "pt_BR.UTF-8") != nullptr;
  }
  ~BrazilianHost() {
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
  }
  BrazilianHost(const BrazilianHost&) = delete;
  BrazilianHost& operator=(const BrazilianHost&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

struct Reports {
  std::string text;
  static void hook(void* context, const char*, const char* text) { static_cast<Reports*>(context)->text = text; }
};

TEST(LocalizedMessages, TheCInterfaceHandsEveryMessageOverInWindows1252) {
  if (localized_target().empty()) GTEST_SKIP() << "KOVO_TEST_POSTGRESQL_LOCALIZED is unset (scripts/servers/)";
  const BrazilianHost host;
  ASSERT_TRUE(host.ok()) << "no pt_BR.UTF-8 locale in KOVO_TEST_LOCALES";
  const struct {
    std::string target;
    const char* shown;  // Windows-1252
  } cases[] = {
      // The server's, before the session's encoding is set (UTF-8 on the wire).
      {localized_target({}, "wrong"), "autentificaci\xF3n password fall\xF3 para el usuario \xABkovo\xBB"},
      {localized_target("nada"), "no existe la base de datos \xABnada\xBB"},
      // A character Windows-1252 lacks: a stand-in.
      {localized_target("nada%E4%B8%AD"), "no existe la base de datos \xABnada?\xBB"},
      // The C library's, in the host's locale.
      {localized_target({}, {}, "1"), "Conex\xE3o recusada"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    char* err = nullptr;
    EXPECT_EQ(kovo_open(c.target.c_str(), &err), nullptr);
    ASSERT_NE(err, nullptr);
    EXPECT_TRUE(contains(err, c.shown)) << err;
    kovo_free(err);
  }

  // In a session, whose encoding is set: through errptr and the report.
  const std::string target = fresh_database("sin_tablas");
  Reports reports;
  kovo_set_error_report_hook(&Reports::hook, &reports);
  char* err = nullptr;
  kovo_connection* db = kovo_open(target.c_str(), &err);
  ASSERT_NE(db, nullptr) << err;
  kovo_notas nota{};
  std::int32_t id = 0;
  EXPECT_EQ(kovo_notas_incluir(db, &nota, &id, &err), KOVO_DATABASE_ERROR);
  ASSERT_NE(err, nullptr);
  EXPECT_TRUE(contains(err, "no existe la relaci\xF3n \xABparametros\xBB")) << err;
  EXPECT_TRUE(contains(reports.text, "no existe la relaci\xF3n \xABparametros\xBB")) << reports.text;
  kovo_free(err);
  kovo_close(db);
  kovo_set_error_report_hook(nullptr, nullptr);
}

bool is_utf8(const std::string& text) { return utf8_from_any(text) == text; }

// The tool writes UTF-8, also where it quotes the server's Windows-1252.
TEST(LocalizedMessages, TheToolWritesThemAsUtf8) {
  if (localized_target().empty()) GTEST_SKIP() << "KOVO_TEST_POSTGRESQL_LOCALIZED is unset (scripts/servers/)";
  TempDir dir;
  const std::string target = fresh_database("parcelas_positivas");
  ASSERT_EQ(run_tool({"init", target}, dir.path()).status, 0);
  open_connection(target)->execute("ALTER TABLE CONTASNOTAS ADD CONSTRAINT positiva CHECK (CONTASNOTAS_VALOR > 0)");
  test::write_file(dir.path() / "notas.json", R"([{"numero": 1, "parcelas": [{"parcela": 1, "valor": -5}]}])");

  const ToolRun refused = run_tool({"registrar", target, "notas.json"}, dir.path());
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(contains(refused.out, "parcela 1: el nuevo registro para la relaci\xC3\xB3n \xC2\xAB" "contasnotas\xC2\xBB"))
      << refused.out;
  const ToolRun missing = run_tool({"registrar", localized_target("nada"), "notas.json"}, dir.path());
  EXPECT_EQ(missing.status, 2);
  EXPECT_TRUE(contains(missing.err, "no existe la base de datos \xC2\xAB" "nada\xC2\xBB")) << missing.err;
  for (const ToolRun* run : {&refused, &missing}) {
    EXPECT_TRUE(is_utf8(run->out)) << run->out;
    EXPECT_TRUE(is_utf8(run->err)) << run->err;
  }
}

}  // namespace
}  // namespace kovo
