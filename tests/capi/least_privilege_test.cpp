// A user whose only rights come through a role granted what the statements
// need (SELECT and UPDATE on PARAMETROS, SELECT on the lookup tables,
// INSERT on the four written tables), on each test server: the tool checks
// the schema through the catalog, which such a user may read, and
// registers; the C API registers too. A right taken away is named, with
// the table, before any document is tried.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "kovolink.h"
#include "sql/connection.h"
#include "issuer_rows.h"
#include "sqlite_fixture.h"
#include "test_engines.h"
#include "test_servers.h"
#include "tool_process.h"

namespace kovo::test {
namespace {

constexpr const char* kPassword = "clerk-pw-17";
const char* const kGrants[] = {"SELECT, UPDATE ON PARAMETROS", "SELECT ON CLIENTES",    "SELECT ON TRANSPORTADORES",
                               "SELECT ON PRODUTOS",           "INSERT ON NOTAS",       "INSERT ON ITENSNOTAS",
                               "INSERT ON CONTASNOTAS",        "INSERT ON CUPOM_NFE"};

// The clerk's user and role on one server, made by its administrator and
// removed again.
class Clerk {
 public:
  Clerk(const std::string& engine, const std::string& admin_target) : engine_(engine), admin_target_(admin_target) {
    const std::string suffix = std::to_string(::getpid());
    user_ = engine == "postgresql" ? "kovo_clerk_" + suffix : "KOVO_CLERK";
    role_ = engine == "postgresql" ? "kovo_nfe_" + suffix : "KOVO_NFE_CLERK";
    auto admin = open_connection(admin_target_);
    if (engine == "postgresql") {
      admin->execute("CREATE ROLE " + role_ + " NOLOGIN");
      admin->execute("CREATE ROLE " + user_ + " LOGIN PASSWORD '" + kPassword + "' IN ROLE " + role_);
    } else {
      admin->execute("CREATE OR ALTER USER " + user_ + " PASSWORD '" + kPassword + "'");
      admin->execute("CREATE ROLE " + role_);
      admin->execute("GRANT " + role_ + " TO " + user_);
    }
    for (const char* grant : kGrants) admin->execute("GRANT " + std::string(grant) + " TO " + role_);
  }
  ~Clerk() {
    try {
      auto admin = open_connection(admin_target_);
      if (engine_ == "postgresql") {
        // A role that holds grants cannot be dropped.
        admin->execute("REVOKE ALL ON ALL TABLES IN SCHEMA public FROM " + role_);
        admin->execute("DROP ROLE IF EXISTS " + user_);
        admin->execute("DROP ROLE IF EXISTS " + role_);
      } else {
        admin->execute("DROP USER " + user_);
      }
    } catch (const std::exception& error) {
      ADD_FAILURE() << "removing the clerk: " << error.what();
    }
  }

  void revoke(const std::string& right) {
    open_connection(admin_target_)->execute("REVOKE " + right + " FROM " + role_);
  }

  // The database's target as the clerk (with the role, where the engine
  // takes it from the connection).
  std::string target() const {
    if (engine_ == "postgresql") {
      const std::size_t from = admin_target_.find("://") + 3;
      const std::size_t at = admin_target_.rfind('@');
      return admin_target_.substr(0, from) + user_ + ":" + kPassword + admin_target_.substr(at);
    }
    return admin_target_.substr(0, admin_target_.find('?')) + "?user=" + user_ + "&password=" + kPassword +
           "&role=" + role_;
  }

 private:
  std::string engine_;
  std::string admin_target_;
  std::string user_;
  std::string role_;
};

class LeastPrivilege : public ::testing::TestWithParam<std::string> {};

TEST_P(LeastPrivilege, ARoleOnlyUserRegistersThroughTheToolAndTheCApi) {
  TempDir dir;
  TestTarget place(GetParam(), false);
  std::optional<Clerk> clerk;  // goes before the database it has rights in
  ASSERT_EQ(run_tool({"init", place.target(), "--contador", "41"}, dir.path()).status, 0);
  clerk.emplace(GetParam(), place.target());

  std::ofstream(dir.path() / "notas.json")
      << R"([{"numero": 1, "coo": 5, "itens": [{"refvenda": "A"}], "parcelas": [{"parcela": 1, "valor": 5}]},
             {"numero": 2, "cupons": [{"coo": 9, "idimpressora": 2}]}])";
  const ToolRun registrar = run_tool({"registrar", clerk->target(), "notas.json"}, dir.path());
  EXPECT_EQ(registrar.status, 0) << registrar.output();
  EXPECT_NE(registrar.output().find("2 documents: 2 registered, 0 failed"), std::string::npos) << registrar.output();

  char* err = nullptr;
  kovo_set_error_report_hook(&kovo_error_report_silent, nullptr);
  kovo_connection* db = kovo_open(clerk->target().c_str(), &err);
  ASSERT_NE(db, nullptr) << err;
  kovo_notas nota{};
  nota.numero = 3;
  nota.coo = 6;
  int32_t id = -1;
  EXPECT_EQ(kovo_begin(db, &err), KOVO_OK) << err;
  EXPECT_EQ(kovo_notas_incluir(db, &nota, &id, &err), KOVO_OK) << err;
  kovo_itensnotas item{};
  item.idnota = id;
  item.refvenda = "A";
  EXPECT_EQ(kovo_itensnotas_incluir(db, &item, &err), KOVO_OK) << err;
  const kovo_contasnotas parcela{id, 1, 45382, 10};
  EXPECT_EQ(kovo_contasnotas_incluir(db, &parcela, &err), KOVO_OK) << err;
  const kovo_cupom cupom{id, 10, 1};
  EXPECT_EQ(kovo_cupom_incluir(db, &cupom, &err), KOVO_OK) << err;
  EXPECT_EQ(kovo_commit(db, &err), KOVO_OK) << err;
  kovo_free(err);
  kovo_close(db);
  kovo_set_error_report_hook(nullptr, nullptr);
  EXPECT_EQ(id, 43);

  auto admin = open_connection(place.target());
  EXPECT_EQ(query_integer(*admin, "SELECT COUNT(*) FROM NOTAS"), 3);
  EXPECT_EQ(query_integer(*admin, "SELECT COUNT(*) FROM ITENSNOTAS"), 2);
  EXPECT_EQ(query_integer(*admin, "SELECT COUNT(*) FROM CONTASNOTAS"), 2);
  EXPECT_EQ(query_integer(*admin, "SELECT COUNT(*) FROM CUPOM_NFE"), 4);
  EXPECT_EQ(query_integer(*admin, "SELECT PARAMETROS_ULTIMOIDNOTA FROM PARAMETROS"), 44);

  // A right taken away is named, with its table, and no document is tried.
  clerk->revoke("INSERT ON CUPOM_NFE");
  const ToolRun refused = run_tool({"registrar", clerk->target(), "notas.json"}, dir.path());
  EXPECT_EQ(refused.status, 2) << refused.output();
  EXPECT_NE(refused.output().find("this user may not INSERT on CUPOM_NFE, which the registrations need: grant INSERT ON "
                             "CUPOM_NFE to the user or to a role it connects with"),
            std::string::npos)
      << refused.output();
  EXPECT_EQ(refused.output().find("document 1"), std::string::npos) << refused.output();
  EXPECT_EQ(query_integer(*admin, "SELECT COUNT(*) FROM NOTAS"), 3);
}

// Without the test servers (scripts/servers/with-servers.sh) there is no case.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LeastPrivilege);
INSTANTIATE_TEST_SUITE_P(Servers, LeastPrivilege, ::testing::ValuesIn(server_engine_names()), EngineName());

}  // namespace
}  // namespace kovo::test
