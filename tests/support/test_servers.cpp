#include "test_servers.h"

#include <cstdlib>

#include "sql/connection.h"
#include "sql/database_error.h"

namespace kovo::test {
namespace {

constexpr const char* kFirebirdServer = "KOVO_TEST_FIREBIRD_SERVER";
constexpr const char* kPostgresqlServer = "KOVO_TEST_POSTGRESQL";

std::string server_variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) {
    throw DatabaseError(std::string(name) + " is unset (scripts/servers/with-servers.sh starts the server)");
  }
  return value;
}

// "postgresql://authority/DB?options" split around DB.
struct UriParts {
  std::string before, database, after;
};

UriParts split_database(const std::string& uri) {
  const std::size_t authority = uri.find("://");
  const std::size_t slash = authority == std::string::npos ? authority : uri.find('/', authority + 3);
  if (slash == std::string::npos) throw DatabaseError("the PostgreSQL test target names no database");
  const std::size_t question = uri.find('?', slash);
  return {uri.substr(0, slash + 1), uri.substr(slash + 1, question - slash - 1),
          question == std::string::npos ? std::string() : uri.substr(question)};
}

}  // namespace

std::string firebird_server_target(const std::filesystem::path& file) {
  const std::string server = server_variable(kFirebirdServer);
  const std::size_t options = server.find('?');
  std::string target = server.substr(0, options);
  if (target.empty() || target.back() != '/') {
    throw DatabaseError(std::string(kFirebirdServer) + " must end its address with '/'");
  }
  target += file.string();
  if (options != std::string::npos) target += server.substr(options);
  return target;
}

std::string postgresql_test_target(std::string_view name) {
  UriParts parts = split_database(server_variable(kPostgresqlServer));
  if (!name.empty()) parts.database = name;
  return parts.before + parts.database + parts.after;
}

std::string create_postgresql_database(std::string_view name) {
  open_connection(postgresql_test_target())
      ->execute("CREATE DATABASE " + std::string(name) +
                " ENCODING 'WIN1252' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0");
  return postgresql_test_target(name);
}

void drop_postgresql_database(const std::string& target) {
  const std::string name = split_database(target).database;
  open_connection(postgresql_test_target())->execute("DROP DATABASE " + name + " WITH (FORCE)");
}

}  // namespace kovo::test
