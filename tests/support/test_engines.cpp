#include "test_engines.h"

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "drivers/firebird_api.h"
#include "drivers/firebird_database.h"
#include "drivers/masked_target.h"
#include "drivers/postgresql_api.h"
#include "sql/database_error.h"
#include "sql/schema_loader.h"

namespace kovo::test {
namespace {

std::filesystem::path source_dir() { return KOVO_SOURCE_DIR; }

std::string create_sqlite(const std::filesystem::path& dir) {
  const std::string target = "sqlite:" + (dir / "issuer.db").string();
  auto connection = open_connection(target);
  // One transaction: a file database syncs once instead of per table.
  connection->begin();
  apply_schema_file(*connection, source_dir() / "schema" / "sqlite.sql");
  connection->commit();
  return target;
}

void sqlite_drop_column(Connection& connection, std::string_view table, std::string_view column) {
  connection.execute("ALTER TABLE " + std::string(table) + " DROP COLUMN " + std::string(column));
}

std::string firebird_schema() {
  std::ifstream file(source_dir() / "schema" / "firebird.sql", std::ios::binary);
  std::string schema{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (schema.empty()) throw std::runtime_error("cannot read schema/firebird.sql");
  return schema;
}

// The embedded engine on a file of `dir`; page writes are not forced, since
// the file is thrown away.
std::string create_firebird(const std::filesystem::path& dir) {
  const std::string target = "firebird:" + (dir / "issuer.fdb").string();
  create_firebird_database(target, firebird_schema(), {.forced_writes = false});
  return target;
}

void firebird_drop_column(Connection& connection, std::string_view table, std::string_view column) {
  connection.execute("ALTER TABLE " + std::string(table) + " DROP " + std::string(column));
}

// Loads the client the way the driver does, and keeps it loaded: unloading
// the Firebird client before exit upsets the leak checker.
void firebird_probe() { firebird::load_api(); }

// The variable that names a test server; DatabaseError when it is unset.
std::string server_variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) {
    throw DatabaseError(std::string(name) + " is unset (scripts/servers/with-servers.sh starts the server)");
  }
  return value;
}

constexpr const char* kFirebirdServer = "KOVO_TEST_FIREBIRD_SERVER";

// A database file of `dir` made through the server: the embedded engine
// cannot open a file that the server holds.
std::string create_firebird_on_server(const std::filesystem::path& dir) {
  const std::string server = server_variable(kFirebirdServer);
  const std::size_t options = server.find('?');
  std::string target = server.substr(0, options);
  if (target.empty() || target.back() != '/') {
    throw std::runtime_error(std::string(kFirebirdServer) + " must end its address with '/'");
  }
  target += (dir / "issuer.fdb").string();
  if (options != std::string::npos) target += server.substr(options);
  create_firebird_database(target, firebird_schema(), {.forced_writes = false});
  return target;
}

void firebird_server_probe() {
  server_variable(kFirebirdServer);
  firebird_probe();
}

constexpr const char* kPostgresqlServer = "KOVO_TEST_POSTGRESQL";

// "postgresql://authority/DB?options" split around DB.
struct UriParts {
  std::string before, database, after;
};

UriParts split_database(const std::string& uri) {
  const std::size_t authority = uri.find("://");
  const std::size_t slash = authority == std::string::npos ? authority : uri.find('/', authority + 3);
  if (slash == std::string::npos) throw std::runtime_error(uri + " names no database");
  const std::size_t question = uri.find('?', slash);
  return {uri.substr(0, slash + 1), uri.substr(slash + 1, question - slash - 1),
          question == std::string::npos ? std::string() : uri.substr(question)};
}

// A database of its own on the server, named after this process and a
// count, in WIN1252 so that every byte of a text is kept.
std::string create_postgresql(const std::filesystem::path&) {
  static std::atomic<int> count{0};
  const std::string server = server_variable(kPostgresqlServer);
  UriParts parts = split_database(server);
  parts.database = "kovo_test_" + std::to_string(::getpid()) + "_" + std::to_string(++count);
  open_connection(server)->execute("CREATE DATABASE " + parts.database +
                                   " ENCODING 'WIN1252' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0");
  const std::string target = parts.before + parts.database + parts.after;
  auto connection = open_connection(target);
  connection->begin();
  apply_schema_file(*connection, source_dir() / "schema" / "postgresql.sql");
  connection->commit();
  return target;
}

void drop_postgresql(const std::string& target) {
  UriParts parts = split_database(target);
  const std::string name = parts.database;
  parts.database = split_database(server_variable(kPostgresqlServer)).database;
  // FORCE ends the sessions still open on it, such as a host process's.
  auto admin = open_connection(parts.before + parts.database + parts.after);
  admin->execute("DROP DATABASE " + name + " WITH (FORCE)");
}

void postgresql_drop_column(Connection& connection, std::string_view table, std::string_view column) {
  connection.execute("ALTER TABLE " + std::string(table) + " DROP COLUMN " + std::string(column));
}

void postgresql_probe() {
  server_variable(kPostgresqlServer);
  postgresql::load_api();
}

const TestEngine kEngines[] = {
    {"sqlite", "sqlite", &create_sqlite, &sqlite_drop_column, nullptr, nullptr},
    {"firebird", "firebird", &create_firebird, &firebird_drop_column, nullptr, &firebird_probe},
    {"firebird_server", "firebird", &create_firebird_on_server, &firebird_drop_column, nullptr,
     &firebird_server_probe},
    {"postgresql", "postgresql", &create_postgresql, &postgresql_drop_column, &drop_postgresql,
     &postgresql_probe},
};

std::filesystem::path make_temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kovo-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp");
  }
  return pattern;
}

}  // namespace

std::vector<std::string> test_engine_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> available;
    for (const TestEngine& engine : kEngines) {
      try {
        if (engine.probe) engine.probe();
        available.emplace_back(engine.name);
      } catch (const DatabaseError& error) {
        std::fprintf(stderr, "test engine %s left out: %s\n", engine.name, error.what());
      }
    }
    return available;
  }();
  return names;
}

const TestEngine& test_engine(std::string_view name) {
  for (const TestEngine& engine : kEngines) {
    if (name == engine.name) return engine;
  }
  throw std::invalid_argument("no test engine named " + std::string(name));
}

std::string_view engine_family(std::string_view name) { return test_engine(name).family; }

TestDatabase::TestDatabase(std::string_view engine, const OpenOptions& options)
    : engine_(test_engine(engine)), dir_(make_temp_dir()) {
  try {
    target_ = engine_.create_database(dir_);
    connection_ = open_connection(target_, options);
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    throw;
  }
}

TestDatabase::~TestDatabase() {
  connection_.reset();
  if (engine_.drop_database) {
    try {
      engine_.drop_database(target_);
    } catch (const DatabaseError& error) {
      std::fprintf(stderr, "test database %s not dropped: %s\n", masked_target(target_).c_str(), error.what());
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::unique_ptr<Connection> TestDatabase::open_another(const OpenOptions& options) const {
  return open_connection(target_, options);
}

}  // namespace kovo::test
