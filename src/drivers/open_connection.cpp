#include <string>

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

constexpr Engine kEngines[] = {
    {"sqlite:", open_sqlite},
    {"firebird:", open_firebird},
    {"postgresql://", open_postgresql, true},
    {"postgres://", open_postgresql, true},
};

}  // namespace

std::unique_ptr<Connection> open_connection(std::string_view target, const OpenOptions& options) {
  for (const Engine& engine : kEngines) {
    if (target.substr(0, engine.scheme.size()) == engine.scheme) {
      return engine.open(engine.whole_target ? target : target.substr(engine.scheme.size()), options);
    }
  }
  throw DatabaseError("Unknown database target '" + masked_target(target) + "'");
}

}  // namespace kovo
