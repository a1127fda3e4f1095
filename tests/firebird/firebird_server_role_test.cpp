// A user whose rights come only through a role, on the Firebird test server
// (KOVO_TEST_FIREBIRD_SERVER): with the role in the target every operation
// runs; without it the first statement is refused with the engine's
// message in the report.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "call_frame/error_report.h"
#include "invoice_args.h"
#include "issuer_rows.h"
#include "operations.h"
#include "report_capture.h"
#include "sql/database_error.h"
#include "test_engines.h"

namespace kovo::test {
namespace {

constexpr const char* kUser = "KOVO_EMISSOR";
constexpr const char* kPassword = "emissor-17";
constexpr const char* kRole = "KOVO_NFE";

bool have_server() {
  for (const std::string& name : test_engine_names()) {
    if (name == "firebird_server") return true;
  }
  return false;
}

class FirebirdServerRole : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_server()) GTEST_SKIP() << "KOVO_TEST_FIREBIRD_SERVER names no test server";
    database_.emplace("firebird_server");
    Connection& db = database_->connection();
    // The user lives in the server's security database; the role and its
    // rights in this database. The user is given nothing directly.
    db.execute("CREATE OR ALTER USER " + std::string(kUser) + " PASSWORD '" + kPassword + "'");
    db.execute("CREATE ROLE " + std::string(kRole));
    for (const char* grant : {"SELECT, UPDATE ON PARAMETROS", "SELECT ON CLIENTES", "SELECT ON TRANSPORTADORES",
                              "SELECT ON PRODUTOS", "INSERT ON NOTAS", "INSERT ON ITENSNOTAS",
                              "INSERT ON CONTASNOTAS", "INSERT ON CUPOM_NFE"}) {
      db.execute("GRANT " + std::string(grant) + " TO " + kRole);
    }
    db.execute("GRANT " + std::string(kRole) + " TO " + kUser);
    seed_settings(db, full_settings(41));
    seed_lookups(db);
  }

  // The database's target as the user, with `options` after its password.
  std::string target_as_user(const std::string& options) const {
    const std::string& target = database_->target();
    return target.substr(0, target.find('?')) + "?user=" + kUser + "&password=" + kPassword + options;
  }

  std::optional<TestDatabase> database_;
  ReportCapture capture_;
};

TEST_F(FirebirdServerRole, TheRoleGivesTheRightsTheOperationsNeed) {
  auto clerk = open_connection(target_as_user("&role=" + std::string(kRole)));
  clerk->begin();
  const std::int32_t id = incluir_notas(clerk.get(), full_header());
  ASSERT_EQ(id, 41);
  EXPECT_TRUE(incluir_itensnotas(clerk.get(), full_item(id)));
  EXPECT_TRUE(incluir_contasnotas(clerk.get(), {id, 1, 45382, 10}));
  EXPECT_TRUE(incluir_cupom(clerk.get(), {id, 77, 1}));
  clerk->commit();
  EXPECT_TRUE(capture_.reports().empty());

  Connection& db = database_->connection();
  EXPECT_EQ(counter(db), 42);
  EXPECT_EQ(count_rows(db, "NOTAS", "NOTAS_ID = 41"), 1);
  EXPECT_EQ(count_rows(db, "ITENSNOTAS"), 1);
  EXPECT_EQ(count_rows(db, "CONTASNOTAS"), 1);
  EXPECT_EQ(count_rows(db, "CUPOM_NFE", "CUPOM_NFE_COO = 77"), 1);
}

TEST_F(FirebirdServerRole, WithoutTheRoleTheFirstStatementIsRefused) {
  auto clerk = open_connection(target_as_user(""));
  EXPECT_EQ(incluir_notas(clerk.get(), full_header()), -1);
  ASSERT_EQ(capture_.reports().size(), 1u);
  EXPECT_NE(capture_.reports()[0].text.find("no permission for SELECT access to TABLE PARAMETROS"),
            std::string::npos)
      << capture_.reports()[0].text;
  EXPECT_EQ(counter(database_->connection()), 41);
}

}  // namespace
}  // namespace kovo::test
