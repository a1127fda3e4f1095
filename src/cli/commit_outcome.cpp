#include "cli/commit_outcome.h"

#include "cli/message_text.h"

#include <optional>
#include <thread>

#include "sql/database_error.h"
#include "sql/value_reads.h"

namespace kovo::cli {
namespace {

constexpr int kLooks = 50;
constexpr std::chrono::milliseconds kBetweenLooks{100};

// Whether the session `old` has ended: true once the server no longer
// lists it; false when it still ran at the last look or the engine does
// not tell.
bool session_ended(Connection& connection, std::optional<std::int64_t> old,
                   const std::function<void(std::chrono::milliseconds)>& pause) {
  if (!old) return false;
  for (int look = 0; look < kLooks; ++look) {
    const std::optional<bool> running = connection.session_running(*old);
    if (!running) return false;
    if (!*running) return true;
    if (pause) {
      pause(kBetweenLooks);
    } else {
      std::this_thread::sleep_for(kBetweenLooks);
    }
  }
  return false;
}

}  // namespace

Settled settle_lost_commit(Connection& connection, std::int32_t id, std::int32_t numero,
                           const std::function<void(std::chrono::milliseconds)>& pause) {
  Settled settled;
  const std::optional<std::int64_t> old = connection.session_id();
  try {
    connection.close();
  } catch (const DatabaseError&) {
    // A broken session may refuse a clean end; it is gone either way.
  }
  try {
    connection.open();
  } catch (const DatabaseError& error) {
    settled.detail = std::string("cannot connect again: ") + message_of(error);
    return settled;
  }
  settled.reconnected = true;
  try {
    // Looked at only once the old session has ended, or after the looks.
    const bool ended = session_ended(connection, old, pause);
    const auto row = connection.query("SELECT COUNT(*) FROM NOTAS WHERE NOTAS_ID = " + std::to_string(id) +
                                      " AND NOTAS_NUMERO = " + std::to_string(numero));
    const std::int64_t found = row->has_row() ? read_integer(row->column_value(0), "COUNT") : 0;
    if (found > 0) {
      settled.outcome = CommitOutcome::registered;
    } else if (ended) {
      settled.outcome = CommitOutcome::not_registered;
    } else {
      settled.detail = "its NOTAS row is not there yet, but the session that sent the commit was not seen to end";
    }
  } catch (const DatabaseError& error) {
    settled.detail = std::string("cannot look for its NOTAS row: ") + message_of(error);
  }
  return settled;
}

}  // namespace kovo::cli
