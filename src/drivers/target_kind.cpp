#include "drivers/target_kind.h"

#include "drivers/firebird_target.h"

namespace kovo {
namespace {

constexpr std::string_view kSqlite = "sqlite:";
constexpr std::string_view kFirebird = "firebird:";

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

std::optional<Engine> engine_of(std::string_view target) {
  if (starts_with(target, kSqlite)) return Engine::Sqlite;
  if (starts_with(target, kFirebird)) return Engine::Firebird;
  // URIs and libpq keyword strings ("postgresql:host=db dbname=nfe") alike.
  if (starts_with(target, "postgresql:") || starts_with(target, "postgres:")) return Engine::Postgresql;
  return std::nullopt;
}

bool is_firebird(std::string_view target) { return engine_of(target) == Engine::Firebird; }

std::string sqlite_path(std::string_view target) {
  if (!starts_with(target, kSqlite)) return {};
  const std::string_view location = target.substr(kSqlite.size());
  if (location == ":memory:") return {};
  return std::string(location);
}

std::string firebird_embedded_path(std::string_view target) {
  if (!is_firebird(target)) return {};
  const FirebirdTarget where = parse_firebird_target(target.substr(kFirebird.size()));
  return where.embedded ? where.database : std::string();
}

}  // namespace kovo
