// What only PostgreSQL shows: the session settings that the driver makes
// whatever the database's defaults, the five bytes that Windows-1252 leaves
// undefined, the server's messages in the report, and transactions that a
// failed statement aborts. Runs when KOVO_TEST_POSTGRESQL names the test
// server (scripts/servers/with-servers.sh).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "drivers/postgresql_api.h"
#include "drivers/postgresql_connection.h"
#include "call_frame/error_report.h"
#include "invoice_args.h"
#include "issuer_rows.h"
#include "operations.h"
#include "report_capture.h"
#include "sql/database_error.h"
#include "test_engines.h"
#include "test_servers.h"

namespace kovo::test {
namespace {

bool have_server() {
  for (const std::string& name : test_engine_names()) {
    if (name == "postgresql") return true;
  }
  return false;
}

template <typename F>
std::string database_error_of(F&& f) {
  try {
    f();
  } catch (const DatabaseError& e) {
    return e.what();
  }
  ADD_FAILURE() << "no DatabaseError";
  return {};
}

std::string first_text(Connection& db, const std::string& sql) { return db.query(sql)->column_value(0).text; }

class Postgresql : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_server()) GTEST_SKIP() << "KOVO_TEST_POSTGRESQL names no test server";
    database_.emplace("postgresql");
  }
  Connection& db() { return database_->connection(); }
  std::string database_name() { return first_text(db(), "SELECT current_database()"); }

  std::optional<TestDatabase> database_;
  ReportCapture capture_;
};

// A database whose defaults contradict every setting the statements rely
// on: the driver's own session settings win.
TEST_F(Postgresql, TheSessionSettingsHoldWhateverTheDatabaseDefaults) {
  const std::string name = database_name();
  for (const char* setting : {"DateStyle = 'SQL, DMY'", "standard_conforming_strings = off",
                              "client_encoding = 'UTF8'", "extra_float_digits = -15"}) {
    db().execute("ALTER DATABASE " + name + " SET " + setting);
  }
  seed_settings(db(), {.ultimoidnota = 41});
  auto session = database_->open_another();
  // The defaults are there: a session without the driver's settings reads
  // dates day first.
  EXPECT_EQ(first_text(*session, "SELECT reset_val FROM pg_settings WHERE name = 'DateStyle'"), "SQL, DMY");
  EXPECT_EQ(first_text(*session, "SHOW DateStyle"), "ISO, MDY");
  EXPECT_EQ(first_text(*session, "SHOW client_encoding"), "WIN1252");
  EXPECT_EQ(first_text(*session, "SHOW standard_conforming_strings"), "on");

  NotasArgs header = full_header();
  header.dataemissao = 45382;  // 31 March 2024, written '03/31/2024'
  header.obs1 = "C:\\dados\\nota 'n\\' \xC9 \xE7\\";
  header.totalnota = 0.1 + 0.2;
  header.totalprodutos = 1.0 / 3;
  ASSERT_EQ(incluir_notas(session.get(), header), 41);
  const Row row = read_row(*session, "SELECT * FROM NOTAS WHERE NOTAS_ID = 41");
  EXPECT_EQ(row.text("NOTAS_DATAEMISSAO"), "2024-03-31");
  EXPECT_EQ(row.text("NOTAS_OBS1"), header.obs1);
  EXPECT_EQ(row.amount("NOTAS_TOTALNOTA"), 0.3);
  EXPECT_EQ(row.amount("NOTAS_TOTALPRODUTOS"), 0.333333333333333);
}

// The server of the tests reads dates day first by default, as many
// Brazilian servers do: '03/31/2024' would be no date at all there.
TEST_F(Postgresql, TheTestServerReadsDatesDayFirstByDefault) {
  EXPECT_NE(first_text(db(), "SELECT boot_val || ' ' || reset_val FROM pg_settings WHERE name = 'DateStyle'")
                .find("DMY"),
            std::string::npos);
  ASSERT_TRUE(incluir_contasnotas(&db(), {41, 1, 45382, 10}));
  EXPECT_EQ(read_row(db(), "SELECT * FROM CONTASNOTAS").text("CONTASNOTAS_DATAVC"), "2024-03-31");
}

// A UTF8 database keeps every character of Windows-1252; the five bytes it
// leaves undefined have no character to become and are refused with the
// server's message. (A WIN1252 database keeps them as they are: the engine
// suites' every-byte case.)
TEST_F(Postgresql, AUtf8DatabaseKeepsEveryWindows1252CharacterAndRefusesTheFiveUndefinedBytes) {
  const std::string name = database_name() + "_utf8";
  open_connection(postgresql_test_target())
      ->execute("CREATE DATABASE " + name + " ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0");
  struct Dropped {
    std::string name;
    ~Dropped() { open_connection(postgresql_test_target())->execute("DROP DATABASE " + name + " WITH (FORCE)"); }
  } dropped{name};
  auto utf8 = open_connection(postgresql_test_target(name));
  utf8->execute("CREATE TABLE T (X VARCHAR(255))");
  EXPECT_EQ(first_text(*utf8, "SHOW server_encoding"), "UTF8");

  const std::string undefined = "\x81\x8D\x8F\x90\x9D";
  std::string defined;
  for (int b = 0x01; b <= 0xFF; ++b) {
    if (undefined.find(static_cast<char>(b)) == std::string::npos) defined += static_cast<char>(b);
  }
  ASSERT_EQ(defined.size(), 250u);
  utf8->execute("INSERT INTO T VALUES (" + sql_text(defined) + ")");
  EXPECT_EQ(first_text(*utf8, "SELECT X FROM T"), defined);
  EXPECT_EQ(first_text(*utf8, "SELECT CAST(LENGTH(X) AS VARCHAR(9)) FROM T"), "250") << "one character per byte";

  for (const char byte : undefined) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(byte));
    EXPECT_EQ(database_error_of([&] { utf8->execute("INSERT INTO T VALUES ('a" + std::string(1, byte) + "')"); }),
              std::string("character with byte sequence 0x") + hex +
                  " in encoding \"WIN1252\" has no equivalent in encoding \"UTF8\"");
  }
  EXPECT_EQ(count_rows(*utf8, "T"), 1);
}

// A rejection reaches the report with the server's message and its detail.
TEST_F(Postgresql, ARejectionGivesTheReportWithTheServersMessage) {
  seed_settings(db(), {.ultimoidnota = 41});
  ASSERT_EQ(incluir_notas(&db(), full_header()), 41);
  seed_settings(db(), {.ultimoidnota = 41});
  capture_.clear();
  EXPECT_EQ(incluir_notas(&db(), full_header()), -1);
  db().execute("DROP TABLE CONTASNOTAS");
  EXPECT_FALSE(incluir_contasnotas(&db(), {41, 1, 45382, 10}));

  ASSERT_EQ(capture_.reports().size(), 2u);
  EXPECT_EQ(capture_.reports()[0].text,
            expected_report(std::string(kTagNotas),
                            "duplicate key value violates unique constraint \"notas_pkey\": "
                            "Key (notas_id)=(41) already exists."));
  EXPECT_EQ(capture_.reports()[1].text,
            expected_report(std::string(kTagQuorbis), "relation \"contasnotas\" does not exist"));
}

// The host's transaction: a statement the server refuses aborts it, and
// commit() then says that it rolled back; transactions are begun and ended
// through the connection only.
TEST_F(Postgresql, AnAbortedTransactionIsRolledBackAndSaysSo) {
  auto& pg = dynamic_cast<PostgresqlConnection&>(db());
  pg.begin();
  pg.execute("INSERT INTO CUPOM_NFE (CUPOM_NFE_IDNOTA, CUPOM_NFE_COO, CUPOM_NFE_IDIMPRESSORA) VALUES (1, 2, 3)");
  EXPECT_EQ(database_error_of([&] { pg.execute("INSERT INTO NO_SUCH_TABLE VALUES (1)"); }),
            "relation \"no_such_table\" does not exist");
  EXPECT_TRUE(pg.transaction_failed());
  EXPECT_EQ(database_error_of([&] { pg.query("SELECT COUNT(*) FROM CUPOM_NFE"); }),
            "current transaction is aborted, commands ignored until end of transaction block");
  EXPECT_EQ(database_error_of([&] { pg.commit(); }),
            "The transaction was rolled back, not committed: a statement in it failed");
  EXPECT_FALSE(pg.in_transaction());
  EXPECT_EQ(count_rows(pg, "CUPOM_NFE"), 0);

  const struct {
    const char* name;
    std::function<void()> call;
    const char* message;
  } refused[] = {
      {"commit outside a transaction", [&] { pg.commit(); }, "No transaction is active on this connection"},
      {"rollback outside a transaction", [&] { pg.rollback(); }, "No transaction is active on this connection"},
      {"a statement that begins one", [&] { pg.execute("BEGIN"); },
       "Transactions are begun, committed and rolled back through the connection, not by statements"},
      {"begin inside one",
       [&] {
         pg.begin();
         pg.begin();
       },
       "A transaction is already active on this connection"},
      {"a statement that commits the host's",
       [&] { pg.execute("COMMIT"); },
       "Transactions are begun, committed and rolled back through the connection, not by statements"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(database_error_of(c.call), c.message);
  }
  EXPECT_FALSE(pg.in_transaction()) << "a BEGIN sent as a statement was rolled back again";
}

TEST(PostgresqlClient, AMissingClientLibraryOrServerIsReportedWithoutThePassword) {
  const std::string normal = postgresql::library_name();
  postgresql::set_library_name("libkovo-no-such-pq.so");
  const std::string missing = database_error_of([] { open_connection("postgresql://u:secret@127.0.0.1:1/x"); });
  postgresql::set_library_name(normal);
  EXPECT_EQ(missing.rfind("Cannot load library 'libkovo-no-such-pq.so': ", 0), 0u) << missing;

  try {
    postgresql::load_api();
  } catch (const DatabaseError& error) {
    GTEST_SKIP() << "no libpq here: " << error.what();
  }
  // Port 1 of this machine: nothing listens there.
  const std::string refused = database_error_of([] { open_connection("postgres://u:secret@127.0.0.1:1/x"); });
  EXPECT_EQ(refused.rfind("Cannot connect to PostgreSQL 'postgres://u:***@127.0.0.1:1/x': ", 0), 0u) << refused;
  EXPECT_EQ(refused.find("secret"), std::string::npos);
}

}  // namespace
}  // namespace kovo::test
