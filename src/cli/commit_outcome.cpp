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

bool row_there(Connection& connection, std::int32_t id, std::int32_t numero) {
  const auto row = connection.query("SELECT COUNT(*) FROM NOTAS WHERE NOTAS_ID = " + std::to_string(id) +
                                    " AND NOTAS_NUMERO = " + std::to_string(numero));
  return row->has_row() && read_integer(row->column_value(0), "COUNT") > 0;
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
    // A row there is committed, whatever the old session does. A row not
    // there is final only once the old session has ended: its commit may
    // still be on its way.
    for (int look = 0; look < kLooks; ++look) {
      if (row_there(connection, id, numero)) {
        settled.outcome = CommitOutcome::registered;
        return settled;
      }
      const std::optional<bool> running = old ? connection.session_running(*old) : std::nullopt;
      if (!running) break;
      // The old session is this side's no more: left running (its network
      // silent, its server yet to notice) it would hold its transaction
      // and its locks. Ended, what it left is final.
      if (*running && look == 0) {
        try {
          connection.end_session(*old);
        } catch (const DatabaseError&) {
          // Then it is waited for like any other.
        }
        continue;
      }
      if (!*running) {
        settled.outcome = row_there(connection, id, numero) ? CommitOutcome::registered : CommitOutcome::not_registered;
        return settled;
      }
      if (pause) {
        pause(kBetweenLooks);
      } else {
        std::this_thread::sleep_for(kBetweenLooks);
      }
    }
    settled.detail = "its NOTAS row is not there yet, but the session that sent the commit was not seen to end";
  } catch (const DatabaseError& error) {
    settled.detail = std::string("cannot look for its NOTAS row: ") + message_of(error);
  }
  return settled;
}

}  // namespace kovo::cli
