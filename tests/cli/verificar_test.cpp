// `kovolink verificar` on every engine: each fault of a site's database is
// found and named, with what to do, and a correct database passes, the
// rolled-back sample invoice leaving every row and the counter as they were.
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "issuer_rows.h"
#include "sql/connection.h"
#include "sqlite_fixture.h"
#include "test_engines.h"
#include "test_servers.h"
#include "tool_process.h"

namespace kovo::test {
namespace {

class Verificar : public ::testing::TestWithParam<std::string> {
 protected:
  bool server() const { return GetParam() == "firebird_server" || GetParam() == "postgresql"; }
  bool firebird() const { return engine_family(GetParam()) == "firebird"; }
};
INSTANTIATE_TEST_SUITE_P(Engines, Verificar, ::testing::ValuesIn(test_engine_names()), EngineName());

// The line of `check` in the tool's JSON, from its opening brace.
std::string check_json(const std::string& out, const std::string& check) {
  const std::size_t at = out.find("{\"check\":\"" + check + "\"");
  if (at == std::string::npos) return {};
  return out.substr(at, out.find('}', at) - at + 1);
}

// A user of the database that holds every right the registrations need but
// INSERT on CUPOM_NFE. Embedded Firebird takes the user's name as given;
// a server gets one made and removed again.
class Clerk {
 public:
  Clerk(const std::string& engine, const std::string& admin_target) : engine_(engine), admin_target_(admin_target) {
    const bool postgresql = engine == "postgresql";
    user_ = postgresql ? "kovo_vclerk_" + std::to_string(::getpid()) : "KOVO_VCLERK";
    auto admin = open_connection(admin_target_);
    if (postgresql) {
      admin->execute("CREATE ROLE " + user_ + " LOGIN PASSWORD 'vclerk-pw'");
    } else if (engine == "firebird_server") {
      admin->execute("CREATE OR ALTER USER " + user_ + " PASSWORD 'vclerk-pw'");
    }
    for (const char* grant : {"SELECT, UPDATE ON PARAMETROS", "SELECT ON CLIENTES", "SELECT ON TRANSPORTADORES",
                              "SELECT ON PRODUTOS", "INSERT ON NOTAS", "INSERT ON ITENSNOTAS",
                              "INSERT ON CONTASNOTAS"}) {
      admin->execute("GRANT " + std::string(grant) + " TO " + user_);
    }
  }
  ~Clerk() {
    try {
      auto admin = open_connection(admin_target_);
      if (engine_ == "postgresql") {
        admin->execute("REVOKE ALL ON ALL TABLES IN SCHEMA public FROM " + user_);
        admin->execute("DROP ROLE IF EXISTS " + user_);
      } else if (engine_ == "firebird_server") {
        admin->execute("DROP USER " + user_);
      }
    } catch (const std::exception& error) {
      ADD_FAILURE() << "removing the clerk: " << error.what();
    }
  }
  std::string target() const {
    if (engine_ == "postgresql") {
      const std::size_t from = admin_target_.find("://") + 3;
      return admin_target_.substr(0, from) + user_ + ":vclerk-pw" + admin_target_.substr(admin_target_.rfind('@'));
    }
    const std::string base = admin_target_.substr(0, admin_target_.find('?'));
    return base + "?user=" + user_ + (engine_ == "firebird_server" ? "&password=vclerk-pw" : "");
  }

 private:
  std::string engine_;
  std::string admin_target_;
  std::string user_;
};

// A settings table whose counter may be NULL, as some sites have it.
void nullable_counter(Connection& db, const std::string& value) {
  db.execute("DROP TABLE PARAMETROS");
  db.execute("CREATE TABLE PARAMETROS (PARAMETROS_ULTIMOIDNOTA INTEGER, PARAMETROS_TIPOEMPRESA VARCHAR(255), "
             "PARAMETROS_ALIQSN DOUBLE PRECISION, PARAMETROS_ALIQPIS DOUBLE PRECISION, PARAMETROS_ALIQCOFINS "
             "DOUBLE PRECISION)");
  db.execute("INSERT INTO PARAMETROS VALUES (" + value + ", 'N', 0, 0, 0)");
}

struct Fault {
  const char* name;
  // Spoils the database, given its owner's connection; returns the target
  // to check (the owner's, or another user's). Null: not on this engine.
  std::function<std::string(Connection& db, const std::string& target)> spoil;
  std::string check;    // the line that finds it
  std::string verdict;  // "failure" or "warning"
  std::vector<std::string> details;  // pieces of its detail
};

TEST_P(Verificar, FindsEachFaultOfTheSiteAndSaysWhatToDo) {
  const std::string engine = GetParam();
  const TestEngine& spelling = test_engine(engine);
  std::unique_ptr<Clerk> clerk;
  std::vector<Fault> faults = {
      {"a missing table", [](Connection& db, const std::string& t) { db.execute("DROP TABLE CUPOM_NFE"); return t; },
       "table CUPOM_NFE", "failure", {"missing"}},
      {"a missing column",
       [&](Connection& db, const std::string& t) { spelling.drop_column(db, "NOTAS", "NOTAS_SERIE"); return t; },
       "table NOTAS", "failure", {"no column NOTAS_SERIE"}},
      {"a NULL counter", [](Connection& db, const std::string& t) { nullable_counter(db, "NULL"); return t; },
       "counter", "failure", {"PARAMETROS_ULTIMOIDNOTA is NULL"}},
      {"a counter of no whole number",
       [](Connection& db, const std::string& t) {
         db.execute("DROP TABLE PARAMETROS");
         db.execute("CREATE TABLE PARAMETROS (PARAMETROS_ULTIMOIDNOTA DOUBLE PRECISION, PARAMETROS_TIPOEMPRESA "
                    "VARCHAR(255), PARAMETROS_ALIQSN DOUBLE PRECISION, PARAMETROS_ALIQPIS DOUBLE PRECISION, "
                    "PARAMETROS_ALIQCOFINS DOUBLE PRECISION)");
         db.execute("INSERT INTO PARAMETROS VALUES (41.5, 'N', 0, 0, 0)");
         return t;
       },
       "counter", "failure", {"not a whole number"}},
      {"a counter behind the ids in use",
       [](Connection& db, const std::string& t) { db.execute("INSERT INTO NOTAS (NOTAS_ID) VALUES (7)"); return t; },
       "counter", "failure", {"next id 1 is not above NOTAS_ID 7 already used"}},
  };
  if (engine != "sqlite") {
    // SQLite has no rights, and keeps any value in any column.
    faults.push_back({"a missing right",
                    [&](Connection&, const std::string& t) {
                      clerk = std::make_unique<Clerk>(engine, t);
                      return clerk->target();
                    },
                    "rights on CUPOM_NFE", "failure", {"this user may not INSERT"}});
    faults.push_back({"a column of another type",
                    [&](Connection& db, const std::string& t) {
                      spelling.retype_column(db, "NOTAS", "NOTAS_DATAEMISSAO", "VARCHAR(40)");
                      return t;
                    },
                    "table NOTAS", "failure",
                      {"NOTAS_DATAEMISSAO ", "(40) cannot hold the dates written"}});
  }
  std::vector<std::string> made;  // databases of the server to drop
  if (engine == "postgresql") {
    // The session sets its own DateStyle over the database's.
    faults.push_back({"a database whose DateStyle reads day first",
                      [](Connection& db, const std::string& t) {
                        db.execute("DO $$BEGIN EXECUTE format('ALTER DATABASE %I SET DateStyle = ''SQL, DMY''', "
                                   "current_database()); END$$");
                        return t;
                      },
                      "DateStyle", "ok", {"ISO, MDY"}});
    faults.push_back({"a database in LATIN1",
                      [&](Connection& db, const std::string&) {
                        const std::string name = "kovo_latin1_" + std::to_string(::getpid());
                        db.execute("CREATE DATABASE " + name +
                                   " ENCODING 'LATIN1' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0");
                        made.push_back(postgresql_test_target(name));
                        return made.back();
                      },
                      "database encoding", "failure", {"Conversion between WIN1252 and LATIN1 is not supported"}});
  }
  if (firebird()) {
    faults.push_back({"a Firebird database in UTF8",
                    [](Connection& db, const std::string& t) {
                      db.execute("ALTER DATABASE SET DEFAULT CHARACTER SET UTF8");
                      return t;
                    },
                    "database character set", "warning", {"UTF8: the texts are converted"}});
  }

  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    TempDir dir;
    TestTarget place(engine, false);
    ASSERT_EQ(run_tool({"init", place.target()}, dir.path()).status, 0);
    std::string target;
    {
      auto db = open_connection(place.target());
      target = fault.spoil(*db, place.target());
    }
    const ToolRun run = run_tool({"verificar", target, "--json"}, dir.path());
    clerk.reset();
    EXPECT_EQ(run.status, fault.verdict == "failure" ? 1 : 0) << run.output();
    const std::string line = check_json(run.out, fault.check);
    EXPECT_NE(line.find("\"result\":\"" + fault.verdict + "\""), std::string::npos) << run.out;
    for (const std::string& detail : fault.details) EXPECT_NE(line.find(detail), std::string::npos) << line;
    EXPECT_EQ(line.find("\"action\":") != std::string::npos, fault.verdict != "ok") << line;
  }
  for (const std::string& target : made) drop_postgresql_database(target);
}

// A database where it is not: a missing file, or a server that does not
// answer on its port.
TEST_P(Verificar, AnUnreachableDatabaseIsAFailedConnection) {
  TempDir dir;
  const std::map<std::string, std::string> targets = {
      {"sqlite", "sqlite:" + (dir.path() / "missing.db").string()},
      {"firebird", "firebird:" + (dir.path() / "missing.fdb").string()},
      {"firebird_server", "firebird://127.0.0.1:1/" + (dir.path() / "x.fdb").string() + "?user=SYSDBA&password=pw"},
      {"postgresql", "postgresql://kovo:secret-pw@127.0.0.1:1/issuer"},
  };
  const ToolRun run = run_tool({"verificar", targets.at(GetParam())}, dir.path());
  EXPECT_EQ(run.status, 1) << run.output();
  EXPECT_NE(run.out.find("failure  connection: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("what to do: check the "), std::string::npos) << run.out;
  EXPECT_EQ(run.output().find("secret-pw"), std::string::npos) << run.output();
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing.db"));
}

// Every row of the written tables and the counter, as one text.
std::string contents(Connection& db) {
  std::string text;
  for (const char* table : {"NOTAS", "ITENSNOTAS", "CONTASNOTAS", "CUPOM_NFE"}) {
    text += std::string(table) + " " + std::to_string(query_integer(db, std::string("SELECT COUNT(*) FROM ") + table)) + "\n";
  }
  return text + "counter " + std::to_string(query_integer(db, "SELECT PARAMETROS_ULTIMOIDNOTA FROM PARAMETROS"));
}

TEST_P(Verificar, ACorrectDatabasePassesAndTheRehearsalLeavesItAsItWas) {
  TempDir dir;
  TestTarget place(GetParam(), false);
  ASSERT_EQ(run_tool({"init", place.target(), "--contador", "20"}, dir.path()).status, 0);
  write_file(dir.path() / "notas.json", R"([{"numero": 1, "itens": [{"refvenda": "A"}]}])");
  ASSERT_EQ(run_tool({"registrar", place.target(), "notas.json"}, dir.path()).status, 0);
  std::string before;
  {
    auto db = open_connection(place.target());
    before = contents(*db);
  }
  const ToolRun run = run_tool({"verificar", place.target(), "--ensaio"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.output();
  EXPECT_EQ(run.out.find("failure "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("ok       counter: next id 21, above NOTAS_ID 20 already used"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("registered as id 21, then rolled back"), std::string::npos) << run.out;
  auto db = open_connection(place.target());
  EXPECT_EQ(contents(*db), before);
}

}  // namespace
}  // namespace kovo::test
