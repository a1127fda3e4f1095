// The checks of a site's database that need no schema file: the engine's
// client library, the round trip, the session as the library has it, and
// the invoice counter. Each returns its findings; none writes anything.
#pragma once

#include <chrono>
#include <string>

#include "drivers/target_kind.h"
#include "site/finding.h"
#include "sql/connection.h"

namespace kovo {

// The engine's client library: loaded, and its version where it tells one.
Finding client_library_finding(Engine engine);

// The statements of one invoice of docs/benchmarks.md (a header, its items,
// instalments and coupon links, with the lookups), each one round trip to a
// server.
inline constexpr int kStatementsPerInvoice = 39;

// The median of a few exchanges of a one-row query, and what it costs an
// invoice. Only a server's link can be too slow: an engine in this process
// has none.
Finding round_trip_finding(Connection& connection, Engine engine, bool server);

// The session's settings as the library's statements meet them, and the
// database's own encoding (PostgreSQL: DateStyle, client_encoding,
// standard_conforming_strings, lock_timeout; Firebird: the database's
// default character set, the connection's, the dialect, forced writes).
Findings session_findings(Connection& connection, Engine engine);

// PARAMETROS_ULTIMOIDNOTA: one row, a whole number, not NULL, above every
// NOTAS_ID already used.
Findings counter_findings(Connection& connection);

// What a millisecond figure reads as: "0.42 ms".
std::string milliseconds_text(std::chrono::nanoseconds duration);

}  // namespace kovo
