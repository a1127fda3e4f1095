#include "cli/issuer_database.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "cli/embedded.h"
#include "drivers/firebird_database.h"
#include "drivers/masked_target.h"
#include "sql/database_error.h"
#include "sql/schema_loader.h"
#include "talpa_funcs/talpa_funcs.h"

namespace kovo::cli {
namespace {

constexpr std::string_view kSqlite = "sqlite:";

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::int64_t parameter_rows(Connection& connection) {
  const auto result = connection.query("SELECT COUNT(*) FROM PARAMETROS");
  if (!result->has_row()) return 0;
  const Value count = result->column_value(0);
  return count.kind == Value::Kind::Integer ? count.integer : static_cast<std::int64_t>(count.real);
}

// The schema may come with a default settings row; either way exactly one
// row holds `settings` afterwards. Values are written with the library's
// own literal forms.
void write_settings(Connection& connection, const Settings& s) {
  const std::string values = integer_literal(s.contador) + ", " + quoted_text(s.regime) + ", " +
                             amount_literal(s.aliqsn) + ", " + amount_literal(s.aliqpis) + ", " +
                             amount_literal(s.aliqcofins);
  if (parameter_rows(connection) != 0) connection.execute("DELETE FROM PARAMETROS");
  connection.execute(
      "INSERT INTO PARAMETROS (PARAMETROS_ULTIMOIDNOTA, PARAMETROS_TIPOEMPRESA, PARAMETROS_ALIQSN, "
      "PARAMETROS_ALIQPIS, PARAMETROS_ALIQCOFINS) VALUES (" +
      values + ")");
}

std::unique_ptr<Connection> create_sqlite(std::string_view target, const Settings& settings) {
  const std::string path = sqlite_path(target);
  std::error_code ignored;
  if (!path.empty() && std::filesystem::exists(path, ignored)) {
    throw DatabaseError("'" + path + "' already exists; init creates a new database and never overwrites one");
  }
  try {
    auto connection = open_connection(target);
    connection->begin();
    apply_schema(*connection, embedded::sqlite_schema);
    write_settings(*connection, settings);
    connection->commit();
    return connection;
  } catch (...) {
    if (!path.empty()) std::filesystem::remove(path, ignored);
    throw;
  }
}

std::unique_ptr<Connection> create_firebird(std::string_view target, const Settings& settings) {
  if (embedded::firebird_schema.empty()) throw DatabaseError("this kovolink was built without the Firebird schema");
  auto connection = create_firebird_database(target, embedded::firebird_schema);
  connection->begin();
  write_settings(*connection, settings);
  connection->commit();
  return connection;
}

// Transactional DDL: a table that exists already, or any later failure,
// rolls everything back.
std::unique_ptr<Connection> create_postgresql(std::string_view target, const Settings& settings) {
  if (embedded::postgresql_schema.empty()) {
    throw DatabaseError("this kovolink was built without the PostgreSQL schema");
  }
  auto connection = open_connection(target);
  connection->begin();
  try {
    apply_schema(*connection, embedded::postgresql_schema);
    write_settings(*connection, settings);
    connection->commit();
  } catch (...) {
    if (connection->in_transaction()) connection->rollback();
    throw;
  }
  return connection;
}

}  // namespace

std::string sqlite_path(std::string_view target) {
  if (target.substr(0, kSqlite.size()) != kSqlite) return {};
  const std::string_view location = target.substr(kSqlite.size());
  if (location == ":memory:") return {};
  return std::string(location);
}

std::optional<Engine> engine_of(std::string_view target) {
  if (starts_with(target, kSqlite)) return Engine::Sqlite;
  if (starts_with(target, "firebird:")) return Engine::Firebird;
  if (starts_with(target, "postgresql://") || starts_with(target, "postgres://")) return Engine::Postgresql;
  return std::nullopt;
}

std::unique_ptr<Connection> create_issuer_database(std::string_view target, const Settings& settings) {
  if (const auto engine = engine_of(target)) {
    switch (*engine) {
      case Engine::Sqlite: return create_sqlite(target, settings);
      case Engine::Firebird: return create_firebird(target, settings);
      case Engine::Postgresql: return create_postgresql(target, settings);
    }
  }
  throw DatabaseError("Unknown database target '" + masked_target(target) +
                      "' (expected sqlite:PATH, firebird:... or postgresql://...)");
}

}  // namespace kovo::cli
