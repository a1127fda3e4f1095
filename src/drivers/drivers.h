// The engines open_connection dispatches to. SQLite and Firebird take the
// target text after their scheme ("sqlite:" or "firebird:"); each throws DatabaseError when
// its client library is missing or the target names nothing it can open.
#pragma once

#include <memory>
#include <string_view>

#include "sql/connection.h"

namespace kovo {

// "PATH" (created when missing, unless options.create_missing is false) or
// ":memory:".
std::unique_ptr<Connection> open_sqlite(std::string_view location, const OpenOptions& options);

// "PATH" (embedded engine), "HOST:PATH" or "//HOST[:PORT]/PATH", with
// optional "?user=..&password=..&role=.." (see firebird_target.h).
std::unique_ptr<Connection> open_firebird(std::string_view location, const OpenOptions& options);

// The whole target, "postgresql://..." or "postgres://...": a libpq
// connection URI, handed to libpq as it is.
std::unique_ptr<Connection> open_postgresql(std::string_view target, const OpenOptions& options);

}  // namespace kovo
