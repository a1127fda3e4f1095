// What a target text names before anything is opened: its engine, and the
// file of a database that lives on this machine.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kovo {

enum class Engine { Sqlite, Firebird, Postgresql };

// The engine of a target's scheme; nothing for an unknown one.
std::optional<Engine> engine_of(std::string_view target);

bool is_firebird(std::string_view target);

// The file an "sqlite:PATH" target names; empty for other targets and for
// ":memory:".
std::string sqlite_path(std::string_view target);

// The database file of an embedded Firebird target; empty for a server.
// Throws DatabaseError for a malformed Firebird target.
std::string firebird_embedded_path(std::string_view target);

}  // namespace kovo
