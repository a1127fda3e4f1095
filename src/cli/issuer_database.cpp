#include "cli/issuer_database.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

#include "cli/embedded.h"
#include "cli/new_file.h"
#include "site/schema_check.h"
#include "conversions/utf8_path.h"
#include "drivers/firebird_connection.h"
#include "drivers/firebird_database.h"
#include "drivers/firebird_target.h"
#include "cli/message_text.h"
#include "drivers/masked_target.h"
#include "sql/database_error.h"
#include "sql/schema_loader.h"
#include "sql/value_reads.h"
#include "talpa_funcs/talpa_funcs.h"

namespace kovo::cli {
namespace {

constexpr std::string_view kSqlite = "sqlite:";
constexpr std::string_view kFirebird = "firebird:";

constexpr std::string_view kNotFound = "database not found: create it with `kovolink init`";

std::int64_t count_rows(Connection& connection, const std::string& table) {
  const auto result = connection.query("SELECT COUNT(*) FROM " + table);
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
  if (count_rows(connection, "PARAMETROS") != 0) connection.execute("DELETE FROM PARAMETROS");
  connection.execute(
      "INSERT INTO PARAMETROS (PARAMETROS_ULTIMOIDNOTA, PARAMETROS_TIPOEMPRESA, PARAMETROS_ALIQSN, "
      "PARAMETROS_ALIQPIS, PARAMETROS_ALIQCOFINS) VALUES (" +
      values + ")");
}

void settle(Connection& connection, const Settings& settings) {
  connection.begin();
  write_settings(connection, settings);
  connection.commit();
}

[[noreturn]] void refuse_existing(const std::string& path) {
  throw TargetExists("'" + path + "' already exists; init creates a new database and never overwrites one");
}

void remove_ours(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(utf8_path(path), ignored);
}

// Builds a database file at a temporary name beside `path` with `build`,
// which gets the temporary path and must leave the database closed, then
// moves it into place. Everything the run made is removed on failure.
template <typename Build>
void build_beside(const std::string& path, Build&& build) {
  std::error_code ignored;
  if (std::filesystem::exists(utf8_path(path), ignored) || std::filesystem::is_symlink(utf8_path(path), ignored)) {
    refuse_existing(path);
  }
  const std::string temporary = temporary_name_beside(path);
  try {
    build(temporary);
    move_without_replacing(temporary, path);
  } catch (const AlreadyExists&) {
    remove_ours(temporary);
    refuse_existing(path);
  } catch (...) {
    // The engine's side files of the temporary database are ours too.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) remove_ours(temporary + suffix);
    throw;
  }
}

std::unique_ptr<Connection> create_sqlite(std::string_view target, const Settings& settings) {
  const std::string path = sqlite_path(target);
  // A journal or log left beside the name would be replayed into the new
  // database when it is first opened there.
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    std::error_code ignored;
    const std::string side = path + suffix;
    if (!path.empty() && (std::filesystem::exists(side, ignored) || std::filesystem::is_symlink(side, ignored))) {
      throw TargetExists("'" + side + "' exists beside the new database, which SQLite would take for its own; "
                         "init never overwrites or removes a file");
    }
  }
  const auto build = [&](Connection& connection) {
    // One transaction: the file is synced once, and it is all or nothing.
    connection.begin();
    apply_schema(connection, embedded::sqlite_schema);
    write_settings(connection, settings);
    connection.commit();
  };
  if (path.empty()) {  // :memory:, nothing to place
    auto connection = open_connection(target);
    build(*connection);
    return connection;
  }
  build_beside(path, [&](const std::string& temporary) {
    if (!create_new_file(temporary)) throw DatabaseError("'" + temporary + "' is taken");
    auto connection = open_connection(std::string(kSqlite) + temporary);
    build(*connection);
    connection->close();
  });
  return open_connection(target);
}

std::unique_ptr<Connection> create_firebird(std::string_view target, const Settings& settings) {
  if (embedded::firebird_schema.empty()) throw DatabaseError("this kovolink was built without the Firebird schema");
  const std::string path = firebird_embedded_path(target);
  if (path.empty()) {
    // A server's database: the server refuses an existing one, and the
    // one made here is dropped again if it cannot be completed.
    auto connection = create_firebird_database(target, embedded::firebird_schema);
    try {
      settle(*connection, settings);
    } catch (...) {
      try {
        static_cast<FirebirdConnection&>(*connection).drop_database();
      } catch (const DatabaseError&) {
        // The settings' error is the one to report.
      }
      throw;
    }
    return connection;
  }
  // Options after the path ("?user=...") go with the temporary name too.
  const std::string_view location = target.substr(kFirebird.size());
  const std::string_view options = location.substr(std::min(location.find('?'), location.size()));
  build_beside(path, [&](const std::string& temporary) {
    auto connection = create_firebird_database(std::string(kFirebird) + temporary + std::string(options),
                                               embedded::firebird_schema);
    settle(*connection, settings);
    connection->close();
  });
  return open_connection(target);
}

// Transactional DDL: a table that exists already, or any later failure,
// rolls everything back. The server's database exists already; nothing is
// created beside it.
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

std::unique_ptr<Connection> create_issuer_database(std::string_view target, const Settings& settings) {
  if (const auto engine = engine_of(target)) {
    switch (*engine) {
      case Engine::Sqlite: return create_sqlite(target, settings);
      case Engine::Firebird: return create_firebird(target, settings);
      case Engine::Postgresql: return create_postgresql(target, settings);
    }
  }
  throw UnusableTarget("Unknown database target '" + masked_target(target) +
                       "' (expected sqlite:PATH, firebird:..., postgresql://... or postgresql:KEYWORDS)");
}

std::unique_ptr<Connection> open_issuer_database(std::string_view target, const OpenOptions& options) {
  std::string file;
  try {
    file = is_firebird(target) ? firebird_embedded_path(target) : sqlite_path(target);
  } catch (const DatabaseError& error) {
    throw UnusableTarget(message_of(error));
  }
  std::error_code ignored;
  if (!file.empty() && !std::filesystem::exists(utf8_path(file), ignored)) throw UnusableTarget(std::string(kNotFound));

  OpenOptions existing = options;
  existing.create_missing = false;
  std::unique_ptr<Connection> connection;
  try {
    connection = open_connection(target, existing);
  } catch (const DatabaseError& error) {
    throw UnusableTarget(message_of(error));
  }
  try {
    if (const auto engine = engine_of(target)) check_issuer_schema(*connection, *engine);
  } catch (const SchemaProblem& problem) {
    throw UnusableTarget(problem.what());
  } catch (const DatabaseError& error) {
    if (error.busy()) throw UnusableTarget(std::string("the database stayed locked: ") + message_of(error));
    throw UnusableTarget(std::string("cannot read the database's catalog: ") + message_of(error));
  }
  // The settings row is read with the right the registrations need anyway.
  if (count_rows(*connection, "PARAMETROS") == 0) {
    throw UnusableTarget("PARAMETROS holds no settings row (`kovolink init` writes one)");
  }
  return connection;
}

Settings read_settings(Connection& connection) {
  const auto row = connection.query(
      "SELECT PARAMETROS_ULTIMOIDNOTA, PARAMETROS_TIPOEMPRESA, PARAMETROS_ALIQSN, PARAMETROS_ALIQPIS, "
      "PARAMETROS_ALIQCOFINS FROM PARAMETROS");
  Settings s;
  if (!row->has_row()) return s;
  s.contador = read_integer(row->column_value(0), "PARAMETROS_ULTIMOIDNOTA");
  s.regime = read_string(row->column_value(1));
  s.aliqsn = read_float(row->column_value(2), "PARAMETROS_ALIQSN");
  s.aliqpis = read_float(row->column_value(3), "PARAMETROS_ALIQPIS");
  s.aliqcofins = read_float(row->column_value(4), "PARAMETROS_ALIQCOFINS");
  return s;
}

}  // namespace kovo::cli
