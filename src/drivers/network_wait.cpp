#include "drivers/network_wait.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "sql/database_error.h"

namespace kovo {

int parse_network_wait(std::string_view seconds, std::string_view where) {
  double value = 0;
  const auto [end, error] = std::from_chars(seconds.data(), seconds.data() + seconds.size(), value);
  const bool number = error == std::errc{} && end == seconds.data() + seconds.size() && !seconds.empty();
  const double ms = value * 1000;
  if (!number || !std::isfinite(value) || ms < 100 || ms > kLongestNetworkWaitMs) {
    throw DatabaseError((where.empty() ? std::string() : std::string(where) + ": ") +
                        "network_wait takes 0.1 to 3600 seconds, not \"" + std::string(seconds) + "\"");
  }
  return static_cast<int>(ms + 0.5);
}

std::string silent_server_message(std::string_view engine, std::chrono::milliseconds waited) {
  const long long tenths = (waited.count() + 50) / 100;
  std::string message = "No answer from the ";
  message.append(engine).append(" server within ").append(std::to_string(tenths / 10));
  if (tenths % 10 != 0) message.append(".").append(std::to_string(tenths % 10));
  message.append(" seconds; the connection was given up");
  return message;
}

namespace {

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A URI's "network_wait=VALUE" among the query's pairs.
std::optional<int> take_from_query(std::string& target) {
  const std::size_t question = target.find('?');
  if (question == std::string::npos) return std::nullopt;
  std::optional<int> found;
  std::string kept;
  std::size_t at = question + 1;
  while (at <= target.size()) {
    std::size_t amp = target.find('&', at);
    if (amp == std::string::npos) amp = target.size();
    const std::string_view pair(target.data() + at, amp - at);
    if (pair.substr(0, 13) == "network_wait=") {
      found = parse_network_wait(pair.substr(13), "the PostgreSQL target");
    } else if (!pair.empty()) {
      if (!kept.empty()) kept += '&';
      kept.append(pair);
    }
    at = amp + 1;
  }
  if (found) {
    target.resize(question);
    if (!kept.empty()) target.append("?").append(kept);
  }
  return found;
}

// A keyword string's "network_wait = VALUE" (unquoted: it is a number).
std::optional<int> take_from_keywords(std::string& target) {
  constexpr std::string_view kKey = "network_wait";
  for (std::size_t at = target.find(kKey); at != std::string::npos; at = target.find(kKey, at + 1)) {
    if (at > 0 && !space(target[at - 1])) continue;
    std::size_t i = at + kKey.size();
    while (i < target.size() && space(target[i])) ++i;
    if (i >= target.size() || target[i] != '=') continue;
    ++i;
    while (i < target.size() && space(target[i])) ++i;
    const std::size_t begin = i;
    while (i < target.size() && !space(target[i])) ++i;
    const int value = parse_network_wait(std::string_view(target).substr(begin, i - begin), "the PostgreSQL target");
    target.erase(at, i - at);
    return value;
  }
  return std::nullopt;
}

}  // namespace

std::optional<int> take_network_wait(std::string& target) {
  const bool uri = target.rfind("postgresql://", 0) == 0 || target.rfind("postgres://", 0) == 0;
  return uri ? take_from_query(target) : take_from_keywords(target);
}

}  // namespace kovo
