// The bound on every wait for a database server: when the server or the
// network goes silent (the connection neither closes nor delivers), a
// statement, a commit or a rollback fails with DatabaseError::Kind::lost
// once the server has not answered within its lock wait plus the network
// wait, and the connection is given up (its transaction with it: a commit
// sent is then of unknown outcome). Connecting is bounded by the network
// wait alone.
//
// Where a lock wait is not set, a connection to a server waits for a lock
// at most the network wait, so that a statement queued behind another
// connection's lock is told "busy" before it could be taken for a silent
// server. So, by default, nothing waits for a server longer than twice
// the network wait: one minute.
//
// The network wait comes from OpenOptions::network_wait_ms, else from the
// target's parameter "network_wait=SECONDS" (decimals allowed; 0.1 to
// 3600), else kDefaultNetworkWaitMs.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kovo {

inline constexpr int kDefaultNetworkWaitMs = 30000;
inline constexpr int kLongestNetworkWaitMs = 3600 * 1000;

// The value of a "network_wait" parameter, in milliseconds; DatabaseError
// (after `where`, when not empty) when it is no number of seconds in range.
int parse_network_wait(std::string_view seconds, std::string_view where);

// The message of a connection given up: "No answer from the ... server
// within N seconds; the connection was given up".
std::string silent_server_message(std::string_view engine, std::chrono::milliseconds waited);

// Takes a "network_wait" parameter out of a libpq target (a URI's query,
// or a keyword string's "network_wait=VALUE"), which libpq itself would
// refuse. Returns its value, if there was one.
std::optional<int> take_network_wait(std::string& target);

}  // namespace kovo
