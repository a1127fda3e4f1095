#include "drivers/postgresql_wait.h"

#include <algorithm>
#include <cerrno>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#endif

namespace kovo::postgresql {
namespace {

// Whether the socket became ready (to read, or also to write) before the
// deadline.
bool wait_socket(int socket, bool write, Deadline deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    const int timeout = static_cast<int>(std::min<long long>(left.count(), 1 << 30));
#ifdef _WIN32
    WSAPOLLFD watched{static_cast<SOCKET>(socket), static_cast<SHORT>(POLLRDNORM | (write ? POLLWRNORM : 0)), 0};
    const int ready = WSAPoll(&watched, 1, timeout);
    if (ready != 0) return true;  // ready, or failed: libpq then says why
#else
    pollfd watched{socket, static_cast<short>(POLLIN | (write ? POLLOUT : 0)), 0};
    const int ready = ::poll(&watched, 1, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready != 0) return true;
#endif
  }
}

}  // namespace

Conn* connect_within(const Api& api, const std::string& target, std::chrono::milliseconds wait) {
  const std::string seconds = std::to_string(std::max<long long>(1, (wait.count() + 999) / 1000));
  // Later words win: the target, expanded from "dbname", overrides ours.
  const char* const keywords[] = {"connect_timeout", "dbname", nullptr};
  const char* const values[] = {seconds.c_str(), target.c_str(), nullptr};
  return api.connectdb_params(keywords, values, 1);
}

bool prepare_connection(const Api& api, Conn* conn) { return api.set_nonblocking(conn, 1) == 0; }

Result* exec_until(const Api& api, Conn* conn, const char* sql, Deadline deadline, bool& silent) {
  silent = false;
  if (!api.send_query(conn, sql)) return nullptr;
  const int socket = api.socket(conn);
  // The statement leaves as the server takes it; its answer may start
  // meanwhile.
  for (int left; (left = api.flush(conn)) != 0;) {
    if (left < 0) return nullptr;
    if (!wait_socket(socket, true, deadline)) {
      silent = true;
      return nullptr;
    }
    if (!api.consume_input(conn)) return nullptr;
  }
  Result* kept = nullptr;
  for (;;) {
    while (api.is_busy(conn)) {
      if (!wait_socket(socket, false, deadline)) {
        if (kept) api.clear(kept);
        silent = true;
        return nullptr;
      }
      // A broken connection ends the wait: the next result says why.
      if (!api.consume_input(conn) && api.status(conn) != kConnectionOk) break;
    }
    Result* result = api.get_result(conn);
    if (!result) break;
    // The first failure is the answer; nothing ran after it.
    if (kept && api.result_status(kept) == kFatalError) {
      api.clear(result);
      continue;
    }
    if (kept) api.clear(kept);
    kept = result;
  }
  return kept;
}

}  // namespace kovo::postgresql
