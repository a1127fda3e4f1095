// libpq's round trips with a bound on the wait for the server: its
// asynchronous calls, with the connection's socket polled until a
// deadline, where PQexec and PQconnectdb would wait as long as the network
// stays silent.
#pragma once

#include <chrono>
#include <string>

#include "drivers/postgresql_api.h"

namespace kovo::postgresql {

using Deadline = std::chrono::steady_clock::time_point;

// Connects as PQconnectdb does, libpq's connect_timeout set to `wait`
// (whole seconds, rounded up) unless the target sets its own.
Conn* connect_within(const Api& api, const std::string& target, std::chrono::milliseconds wait);

// Puts a new connection in non-blocking mode, which exec_until needs.
bool prepare_connection(const Api& api, Conn* conn);

// Runs `sql` as PQexec does (the last result, or the first that failed),
// waiting for the server until `deadline`. Null with `silent` false when
// libpq failed (its message in PQerrorMessage); null with `silent` true
// when the server did not answer in time: the connection is then unusable.
Result* exec_until(const Api& api, Conn* conn, const char* sql, Deadline deadline, bool& silent);

}  // namespace kovo::postgresql
