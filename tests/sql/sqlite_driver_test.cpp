#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "drivers/dynamic_library.h"
#include "drivers/sqlite_api.h"
#include "drivers/sqlite_connection.h"
#include "sql/database_error.h"
#include "sqlite_fixture.h"

namespace kovo {
namespace {

template <typename F>
std::string database_error_of(F&& f) {
  try {
    f();
  } catch (const DatabaseError& e) {
    return e.what();
  }
  return "(no error)";
}

std::int64_t count(Connection& db, const std::string& table) {
  return db.query("SELECT COUNT(*) FROM " + table)->column_value(0).integer;
}

TEST(SqliteDriver, EveryByteButZeroRoundTripsThroughAFile) {
  std::string bytes;
  for (int b = 1; b <= 255; ++b) bytes.push_back(static_cast<char>(b));
  std::string literal = "'";
  for (char c : bytes) {
    literal.push_back(c);
    if (c == '\'') literal.push_back(c);
  }
  literal.push_back('\'');

  test::TempDir dir;
  const std::string target = dir.sqlite_target("bytes.db");
  {
    auto db = open_connection(target);
    db->execute("CREATE TABLE T (X VARCHAR(300))");
    db->execute("INSERT INTO T VALUES (" + literal + ")");
  }
  auto db = open_connection(target);
  auto row = db->query("SELECT X, LENGTH(CAST(X AS BLOB)) FROM T WHERE X = " + literal);
  ASSERT_TRUE(row->has_row());
  EXPECT_EQ(row->column_value(0).kind, Value::Kind::Text);
  EXPECT_EQ(row->column_value(0).text, bytes);
  EXPECT_EQ(row->column_value(1).integer, 255);
}

TEST(SqliteDriver, RejectedStatementsCarryTheEnginesMessage) {
  const std::pair<const char*, const char*> cases[] = {
      {"INSERT INTO NOPE VALUES (1)", "no such table: NOPE"},
      {"SELEC 1", "near \"SELEC\": syntax error"},
      {"INSERT INTO T VALUES (1)", "UNIQUE constraint failed: T.ID"},
      {"SELECT NOPE FROM T", "no such column: NOPE"},
      {"INSERT INTO T VALUES (INF)", "no such column: INF"},
      {"  -- nothing\r\n", "No statement to run"},
      {"INSERT INTO T VALUES (2); INSERT INTO T VALUES (3)", "Only one statement can run at a time"},
  };
  const std::string with_zero_byte("INSERT INTO X VALUES ('a\0'); INSERT INTO T VALUES (9)", 53);
  auto db = open_connection("sqlite::memory:");
  db->execute("CREATE TABLE T (ID INTEGER PRIMARY KEY)");
  db->execute("INSERT INTO T VALUES (1)");
  for (const auto& [sql, message] : cases) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(database_error_of([&, sql = sql] { db->execute(sql); }), message);
    EXPECT_EQ(database_error_of([&, sql = sql] { db->query(sql); }), message);
  }
  EXPECT_EQ(database_error_of([&] { db->execute(with_zero_byte); }), "A statement cannot hold a zero byte");
  EXPECT_EQ(count(*db, "T"), 1);  // nothing of a refused text ran
  // A trailing terminator, blanks and comments are no second statement.
  db->execute("INSERT INTO T VALUES (2);\r\n-- done\r\n");
  EXPECT_EQ(count(*db, "T"), 2);
}

TEST(SqliteDriver, TransactionsCommitAndRollBackWhileAutocommitIsTheDefault) {
  test::TempDir dir;
  const std::string target = dir.sqlite_target("tx.db");
  auto db = open_connection(target);
  auto other = open_connection(target);
  db->execute("CREATE TABLE T (X INTEGER)");

  EXPECT_FALSE(db->in_transaction());
  db->execute("INSERT INTO T VALUES (1)");
  EXPECT_EQ(count(*other, "T"), 1);  // committed on its own

  db->begin();
  EXPECT_TRUE(db->in_transaction());
  db->execute("INSERT INTO T VALUES (2)");
  db->rollback();
  EXPECT_FALSE(db->in_transaction());
  EXPECT_EQ(count(*db, "T"), 1);

  db->begin();
  db->execute("INSERT INTO T VALUES (3)");
  EXPECT_EQ(count(*other, "T"), 1);  // not yet visible elsewhere
  db->commit();
  EXPECT_EQ(count(*other, "T"), 2);

  EXPECT_EQ(database_error_of([&] { db->commit(); }), "cannot commit - no transaction is active");
  db->begin();
  EXPECT_EQ(database_error_of([&] { db->begin(); }), "cannot start a transaction within a transaction");
  // Closing rolls back what was not committed.
  db->execute("INSERT INTO T VALUES (4)");
  db->close();
  EXPECT_EQ(count(*other, "T"), 2);
}

TEST(SqliteDriver, SecondWriterFailsWithALockErrorInsteadOfWaitingForever) {
  test::TempDir dir;
  const std::string path = (dir.path() / "lock.db").string();
  SqliteConnection first(path, true);
  SqliteConnection second(path, true);
  second.set_busy_timeout(50);
  first.execute("CREATE TABLE T (X INTEGER)");
  first.begin();
  first.execute("INSERT INTO T VALUES (1)");
  EXPECT_EQ(database_error_of([&] { second.begin(); }), "database is locked");
  EXPECT_EQ(database_error_of([&] { second.execute("INSERT INTO T VALUES (2)"); }), "database is locked");
  first.commit();
  second.execute("INSERT INTO T VALUES (2)");
  EXPECT_EQ(count(first, "T"), 2);
}

// Connections sharing one cache lock tables rather than the file: a reader
// of a table another connection is writing gets SQLITE_LOCKED at once (no
// busy handler runs for it), which is as busy as a file lock.
TEST(SqliteDriver, ATableLockedThroughASharedCacheIsBusy) {
  DynamicLibrary library("libsqlite3.so.0");  // the one the driver loaded
  int (*enable_shared_cache)(int) = library.function("sqlite3_enable_shared_cache");
  ASSERT_EQ(enable_shared_cache(1), 0);
  struct Restore {
    int (*enable)(int);
    ~Restore() { enable(0); }
  } restore{enable_shared_cache};

  test::TempDir dir;
  const std::string path = (dir.path() / "shared.db").string();
  SqliteConnection writer(path, true);
  SqliteConnection reader(path, true);
  writer.execute("CREATE TABLE T (X INTEGER)");
  writer.begin();
  writer.execute("INSERT INTO T VALUES (1)");
  try {
    reader.query("SELECT X FROM T");
    ADD_FAILURE() << "read a table another connection of the cache is writing";
  } catch (const DatabaseError& error) {
    EXPECT_EQ(std::string(error.what()), "database table is locked: T");
    EXPECT_TRUE(error.busy());
  }
  writer.commit();
  EXPECT_EQ(count(reader, "T"), 1);
}

TEST(SqliteDriver, OpenResultsHoldNoLockAndOutliveTheirConnection) {
  test::TempDir dir;
  const std::string path = (dir.path() / "results.db").string();
  SqliteConnection reader(path, true);
  SqliteConnection writer(path, true);
  writer.set_busy_timeout(50);
  reader.execute("CREATE TABLE T (X INTEGER)");
  reader.execute("INSERT INTO T VALUES (5)");
  reader.execute("INSERT INTO T VALUES (6)");

  auto result = reader.query("SELECT X AS x FROM T ORDER BY X");
  writer.begin();
  writer.execute("INSERT INTO T VALUES (7)");
  writer.commit();  // would wait on the reader's lock if the result held one

  reader.begin();
  reader.execute("DELETE FROM T");
  reader.rollback();
  reader.close();
  ASSERT_TRUE(result->has_row());
  EXPECT_EQ(result->column_count(), 1);
  EXPECT_EQ(result->column_name(0), "x");
  EXPECT_EQ(result->column_value(0).integer, 5);
}

// A first row is copied whole whatever its shape: few or many columns,
// short or long names and texts, every kind of value, no row at all; read
// the same inside a transaction (kept statements) as outside.
TEST(SqliteDriver, AFirstRowOfAnyShapeIsCopiedWhole) {
  const std::string long_text(300, 'x');
  const std::string long_name = "A_COLUMN_NAME_LONGER_THAN_ANY_SHORT_STRING_" + std::string(100, 'N');
  struct Expected {
    std::string name;
    Value::Kind kind;
    std::int64_t integer;
    double real;
    std::string text;
  };
  struct Case {
    const char* what;
    std::string sql;
    bool has_row;
    std::vector<Expected> columns;
  };
  const Case cases[] = {
      {"two short columns", "SELECT 7 AS id, 'S' AS tipo", true,
       {{"id", Value::Kind::Integer, 7, 0, ""}, {"tipo", Value::Kind::Text, 0, 0, "S"}}},
      {"every kind, more columns than a few",
       "SELECT 1 AS a, 2.5 AS b, NULL AS c, '' AS d, X'00FF41' AS e, -9223372036854775807 AS f, 'it''s' AS g",
       true,
       {{"a", Value::Kind::Integer, 1, 0, ""},
        {"b", Value::Kind::Float, 0, 2.5, ""},
        {"c", Value::Kind::Null, 0, 0, ""},
        {"d", Value::Kind::Text, 0, 0, ""},
        {"e", Value::Kind::Text, 0, 0, std::string("\0\xFF" "A", 3)},
        {"f", Value::Kind::Integer, -9223372036854775807, 0, ""},
        {"g", Value::Kind::Text, 0, 0, "it's"}}},
      {"long names and texts", "SELECT '" + long_text + "' AS " + long_name + ", 3 AS " + long_name + "_2", true,
       {{long_name, Value::Kind::Text, 0, 0, long_text}, {long_name + "_2", Value::Kind::Integer, 3, 0, ""}}},
      {"no row", "SELECT X AS x, X AS " + long_name + " FROM T WHERE 0", false,
       {{"x", Value::Kind::Null, 0, 0, ""}, {long_name, Value::Kind::Null, 0, 0, ""}}},
  };
  SqliteConnection db(":memory:", true);
  db.execute("CREATE TABLE T (X INTEGER)");
  for (const bool in_transaction : {false, true}) {
    if (in_transaction) db.begin();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (in_transaction ? ", in a transaction" : ""));
      for (int run = 0; run < 2; ++run) {  // a kept statement's second run
        const std::unique_ptr<Cursor> row = db.query(c.sql);
        EXPECT_EQ(row->has_row(), c.has_row);
        ASSERT_EQ(row->column_count(), static_cast<int>(c.columns.size()));
        for (std::size_t i = 0; i < c.columns.size(); ++i) {
          const Expected& e = c.columns[i];
          const int index = static_cast<int>(i);
          EXPECT_EQ(row->column_name(index), e.name);
          std::string folded = e.name;
          for (char& ch : folded) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
          EXPECT_EQ(row->find_column(folded), index);
          const Value v = row->column_value(index);
          EXPECT_EQ(v.kind, e.kind) << e.name;
          EXPECT_EQ(v.integer, e.integer) << e.name;
          EXPECT_EQ(v.real, e.real) << e.name;
          EXPECT_EQ(v.text, e.text) << e.name;
        }
        EXPECT_EQ(row->find_column("NO_SUCH_COLUMN"), -1);
      }
    }
    if (in_transaction) db.rollback();
  }
}

// Inside a transaction a query's statement is kept and run again for the
// same text: each run reads the table as it is then, a statement whose
// table went away fails with the engine's message and is prepared afresh
// later, more texts than are kept still read right, and nothing kept holds
// a lock or outlives the transaction.
TEST(SqliteDriver, QueriesKeptPreparedInATransactionReadAfreshEachTime) {
  test::TempDir dir;
  const std::string path = (dir.path() / "kept.db").string();
  SqliteConnection db(path, true);
  SqliteConnection other(path, true);
  other.set_busy_timeout(50);
  db.execute("CREATE TABLE T (X INTEGER)");
  db.execute("CREATE TABLE U (Y INTEGER)");
  db.execute("INSERT INTO T VALUES (1)");

  db.begin();
  EXPECT_EQ(db.query("SELECT X FROM T")->column_value(0).integer, 1);
  db.execute("UPDATE T SET X = 2");
  EXPECT_EQ(db.query("SELECT X FROM T")->column_value(0).integer, 2);
  EXPECT_FALSE(db.query("SELECT Y FROM U")->has_row());
  db.execute("DROP TABLE U");
  EXPECT_EQ(database_error_of([&] { db.query("SELECT Y FROM U"); }), "no such table: U");
  db.execute("CREATE TABLE U (Y INTEGER)");
  db.execute("INSERT INTO U VALUES (9)");
  EXPECT_EQ(db.query("SELECT Y FROM U")->column_value(0).integer, 9);
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 40; ++i) {
      EXPECT_EQ(db.query("SELECT X + " + std::to_string(i) + " FROM T")->column_value(0).integer, 2 + i);
    }
  }
  db.commit();

  other.begin();  // would wait on a lock a kept statement held
  other.execute("UPDATE T SET X = 3");
  other.commit();
  db.begin();
  EXPECT_EQ(db.query("SELECT X FROM T")->column_value(0).integer, 3);
  db.rollback();
  db.begin();
  EXPECT_EQ(db.query("SELECT X FROM T")->column_value(0).integer, 3);
  db.close();  // with a transaction and a kept statement open
  SqliteConnection again(path, true);
  EXPECT_EQ(again.query("SELECT X FROM T")->column_value(0).integer, 3);
}

TEST(SqliteDriver, TargetsAndOpening) {
  test::TempDir dir;
  const std::string target = dir.sqlite_target("kept.db");
  {
    auto db = open_connection(target, {.open_now = false});
    EXPECT_FALSE(db->is_open());
    db->execute("CREATE TABLE T (X INTEGER)");  // opens it
    EXPECT_TRUE(db->is_open());
    db->execute("INSERT INTO T VALUES (1)");
    db->close();
    EXPECT_FALSE(db->is_open());
    db->open();
    EXPECT_EQ(count(*db, "T"), 1);
  }
  EXPECT_EQ(count(*open_connection(target), "T"), 1);

  auto memory = open_connection("sqlite::memory:");
  memory->execute("CREATE TABLE T (X INTEGER)");
  EXPECT_EQ(count(*memory, "T"), 0);

  const std::string missing_dir = (dir.path() / "no-such-dir" / "x.db").string();
  EXPECT_EQ(database_error_of([&] { open_connection("sqlite:" + missing_dir); }),
            "Cannot open SQLite database '" + missing_dir + "': unable to open database file");
  EXPECT_EQ(database_error_of([] { open_connection("sqlite:"); }), "SQLite target names no database file");
  EXPECT_EQ(database_error_of([] { open_connection("mysql://db/x"); }), "Unknown database target 'mysql://db/x'");
  EXPECT_EQ(database_error_of([] { open_connection("mysql://u:secret@db/x?password=secret"); }),
            "Unknown database target 'mysql://u:***@db/x?password=***'");
  EXPECT_EQ(database_error_of([] { open_connection("SQLITE::memory:"); }),
            "Unknown database target 'SQLITE::memory:'");
}

// Points the driver at another library for one test.
class LibraryNameOverride {
 public:
  explicit LibraryNameOverride(std::string name) : saved_(sqlite::library_name()) {
    sqlite::set_library_name(std::move(name));
  }
  ~LibraryNameOverride() { sqlite::set_library_name(saved_); }

 private:
  std::string saved_;
};

TEST(SqliteDriver, MissingLibraryIsADatabaseErrorNamingIt) {
  {
    LibraryNameOverride missing("libkovo-no-such-sqlite.so.0");
    const std::string message = database_error_of([] { open_connection("sqlite::memory:", {.open_now = false}); });
    EXPECT_EQ(message.rfind("Cannot load library 'libkovo-no-such-sqlite.so.0': ", 0), 0u) << message;
    EXPECT_GT(message.size(), std::string("Cannot load library 'libkovo-no-such-sqlite.so.0': ").size());
  }
  EXPECT_NO_THROW(open_connection("sqlite::memory:"));

  DynamicLibrary library(sqlite::library_name());
  EXPECT_EQ(database_error_of([&] { library.function("sqlite3_no_such_function"); }),
            "Library '" + sqlite::library_name() + "' has no function 'sqlite3_no_such_function'");
}

}  // namespace
}  // namespace kovo
