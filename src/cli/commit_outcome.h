// A document whose commit's answer was lost with the connection: the
// server may or may not have committed it. It is settled by connecting
// again and looking for its NOTAS row, never by guessing: registered when
// the row is there; not registered only when it is not and the session that
// sent the commit is seen to have ended (so its transaction can no longer
// commit; a session still running is ended, as this side has given it
// up); otherwise the outcome stays unknown and is said so.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "sql/connection.h"

namespace kovo::cli {

enum class CommitOutcome { registered, not_registered, unknown };

struct Settled {
  CommitOutcome outcome = CommitOutcome::unknown;
  std::string detail;        // why it stays unknown
  bool reconnected = false;  // false: the connection is gone; nothing more can run
};

// `connection` is the one whose commit failed with a lost connection; it is
// closed and opened again. The header was `id` with the number `numero`.
// An old session still running on the server is asked to end (see
// Connection::end_session). `pause` waits between looks at the old session
// (at most 50 of 100 ms).
Settled settle_lost_commit(Connection& connection, std::int32_t id, std::int32_t numero,
                           const std::function<void(std::chrono::milliseconds)>& pause);

}  // namespace kovo::cli
