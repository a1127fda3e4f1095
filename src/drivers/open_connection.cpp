#include <string>

#include "conversions/windows1252.h"
#include "drivers/drivers.h"
#include "drivers/masked_target.h"
#include "sql/database_error.h"

namespace kovo {

namespace {

struct Engine {
  std::string_view scheme;  // with its colon
  std::unique_ptr<Connection> (*open)(std::string_view location, const OpenOptions& options);
  bool whole_target = false;  // hands over the target with its scheme
};

// URIs first: "postgresql:" alone is followed by a libpq keyword string.
constexpr Engine kEngines[] = {
    {"sqlite:", open_sqlite},
    {"firebird:", open_firebird},
    {"postgresql://", open_postgresql, true},
    {"postgres://", open_postgresql, true},
    {"postgresql:", open_postgresql},
    {"postgres:", open_postgresql},
};

}  // namespace

std::unique_ptr<Connection> open_connection(std::string_view target, const OpenOptions& options) {
  for (const Engine& engine : kEngines) {
    if (target.substr(0, engine.scheme.size()) == engine.scheme) {
      try {
        return engine.open(engine.whole_target ? target : target.substr(engine.scheme.size()), options);
      } catch (const DatabaseError& error) {
        // An engine may quote the database's name whole, user information
        // and all.
        throw DatabaseError(masked_message(error.what(), target), error.kind());
      }
    }
  }
  // The target is UTF-8, a message Windows-1252.
  const std::string shown = windows1252_from_any(masked_target(target));
  if (is_bare_keyword_string(target)) {
    throw DatabaseError("Unknown database target '" + shown +
                        "' (a libpq keyword string is written after \"postgresql:\")");
  }
  throw DatabaseError("Unknown database target '" + shown + "'");
}

}  // namespace kovo
