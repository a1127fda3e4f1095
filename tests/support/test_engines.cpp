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
#include "test_servers.h"

namespace kovo::test {
namespace {

std::filesystem::path source_dir() { return KOVO_SOURCE_DIR; }

std::string sqlite_target(const std::filesystem::path& dir) { return "sqlite:" + (dir / "issuer.db").string(); }

std::string create_sqlite(const std::filesystem::path& dir) {
  const std::string target = sqlite_target(dir);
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

void sqlite_retype_column(Connection&, std::string_view, std::string_view, std::string_view) {}

std::string firebird_schema() {
  std::ifstream file(source_dir() / "schema" / "firebird.sql", std::ios::binary);
  std::string schema{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (schema.empty()) throw std::runtime_error("cannot read schema/firebird.sql");
  return schema;
}

// The embedded engine on a file of `dir`; page writes are not forced, since
// the file is thrown away.
std::string firebird_target(const std::filesystem::path& dir) {
  return "firebird:" + (dir / "issuer.fdb").string();
}

std::string create_firebird_from(std::string target) {
  create_firebird_database(target, firebird_schema(), {.forced_writes = false});
  return target;
}

std::string create_firebird(const std::filesystem::path& dir) { return create_firebird_from(firebird_target(dir)); }

void firebird_drop_column(Connection& connection, std::string_view table, std::string_view column) {
  connection.execute("ALTER TABLE " + std::string(table) + " DROP " + std::string(column));
}

void firebird_retype_column(Connection& connection, std::string_view table, std::string_view column,
                            std::string_view type) {
  connection.execute("ALTER TABLE " + std::string(table) + " ALTER " + std::string(column) + " TYPE " +
                     std::string(type));
}

// Loads the client the way the driver does, and keeps it loaded: unloading
// the Firebird client before exit upsets the leak checker.
void firebird_probe() { firebird::load_api(); }

// A database file of `dir` reached through the server: the embedded engine
// cannot open a file that the server holds.
std::string firebird_on_server(const std::filesystem::path& dir) { return firebird_server_target(dir / "issuer.fdb"); }

std::string create_firebird_on_server(const std::filesystem::path& dir) {
  return create_firebird_from(firebird_on_server(dir));
}

void firebird_server_probe() {
  firebird_on_server({});
  firebird_probe();
}

// An empty database of its own on the server, named after this process
// and a count.
std::string postgresql_target(const std::filesystem::path&) {
  static std::atomic<int> count{0};
  return create_postgresql_database("kovo_test_" + std::to_string(::getpid()) + "_" + std::to_string(++count));
}

std::string create_postgresql(const std::filesystem::path& dir) {
  const std::string target = postgresql_target(dir);
  auto connection = open_connection(target);
  connection->begin();
  apply_schema_file(*connection, source_dir() / "schema" / "postgresql.sql");
  connection->commit();
  return target;
}

void postgresql_drop_column(Connection& connection, std::string_view table, std::string_view column) {
  connection.execute("ALTER TABLE " + std::string(table) + " DROP COLUMN " + std::string(column));
}

void postgresql_retype_column(Connection& connection, std::string_view table, std::string_view column,
                              std::string_view type) {
  connection.execute("ALTER TABLE " + std::string(table) + " ALTER COLUMN " + std::string(column) + " TYPE " +
                     std::string(type));
}

void postgresql_probe() {
  postgresql_test_target();
  postgresql::load_api();
}

const TestEngine kEngines[] = {
    {"sqlite", "sqlite", &sqlite_target, &create_sqlite, &sqlite_drop_column, &sqlite_retype_column, nullptr,
     nullptr},
    {"firebird", "firebird", &firebird_target, &create_firebird, &firebird_drop_column, &firebird_retype_column,
     nullptr, &firebird_probe},
    {"firebird_server", "firebird", &firebird_on_server, &create_firebird_on_server, &firebird_drop_column,
     &firebird_retype_column, nullptr, &firebird_server_probe},
    {"postgresql", "postgresql", &postgresql_target, &create_postgresql, &postgresql_drop_column,
     &postgresql_retype_column, &drop_postgresql_database, &postgresql_probe},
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

std::vector<std::string> server_engine_names() {
  std::vector<std::string> servers;
  for (const std::string& name : test_engine_names()) {
    if (name == "firebird_server" || name == "postgresql") servers.push_back(name);
  }
  return servers;
}

const TestEngine& test_engine(std::string_view name) {
  for (const TestEngine& engine : kEngines) {
    if (name == engine.name) return engine;
  }
  throw std::invalid_argument("no test engine named " + std::string(name));
}

std::string_view engine_family(std::string_view name) { return test_engine(name).family; }


TestTarget::TestTarget(std::string_view engine, bool with_schema)
    : engine_(test_engine(engine)), dir_(make_temp_dir()) {
  try {
    target_ = with_schema ? engine_.create_database(dir_) : engine_.empty_target(dir_);
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    throw;
  }
}

TestTarget::~TestTarget() {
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

TestDatabase::TestDatabase(std::string_view engine, const OpenOptions& options)
    : place_(engine, true), connection_(open_connection(place_.target(), options)) {}

std::unique_ptr<Connection> TestDatabase::open_another(const OpenOptions& options) const {
  return open_connection(place_.target(), options);
}

}  // namespace kovo::test
