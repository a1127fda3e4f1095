// The issuer database as the tool sees it: `kovolink init` creates one,
// with the reference schema and its one settings row; every other command
// opens one that exists and holds that schema.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "drivers/target_kind.h"
#include "sql/connection.h"

namespace kovo::cli {

struct Settings {
  std::int32_t contador = 1;  // the next invoice id
  std::string regime = "N";   // PARAMETROS_TIPOEMPRESA, Windows-1252; "S" is Simples Nacional
  double aliqsn = 0;          // percentages
  double aliqpis = 0;
  double aliqcofins = 0;
};

// A target the command cannot work on: taken (for init), missing, or
// without the issuer's tables (exit status 2).
class UnusableTarget : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The target of `init` is there already (or one of its engine's side
// files is): a kind of UnusableTarget.
class TargetExists : public UnusableTarget {
 public:
  using UnusableTarget::UnusableTarget;
};

// Creates the database that `target` names (sqlite:PATH, firebird:...,
// postgresql://...) with the reference schema and one PARAMETROS row
// holding `settings`, and returns it open.
//
// A database file (SQLite, embedded Firebird) is built under a temporary
// name beside the target and moved into place complete, never over
// anything: a target that exists, or appears meanwhile, is TargetExists
// and stays as it is; so is an SQLite target beside which a -journal, -wal
// or -shm file lies, which the engine would take for the new database's. Whatever fails, the temporary file is removed, and a
// run killed halfway leaves only that hidden file (".NAME.kovolink-init-..."),
// which blocks nothing. A Firebird server's database is created where it
// is named (the server refuses an existing one) and dropped again when its
// schema or settings fail. A PostgreSQL server's database exists already:
// the tables are created in it in one transaction, and a database that
// holds any of them is refused.
std::unique_ptr<Connection> create_issuer_database(std::string_view target, const Settings& settings);

// Opens the existing issuer database `target` names. Throws UnusableTarget
// saying "database not found: create it with `kovolink init`" for a
// database file that does not exist (nothing is created), and names what
// is missing when the tables or the settings row are not there.
std::unique_ptr<Connection> open_issuer_database(std::string_view target, const OpenOptions& options = {});

// The settings row as stored.
Settings read_settings(Connection& connection);

}  // namespace kovo::cli
