#include "drivers/host_target.h"

#include "conversions/windows1252.h"
#include "sql/database_error.h"

namespace kovo {

std::string engine_target(std::string_view host_target) {
#ifdef _WIN32
  return windows1252_to_utf8(host_target);
#else
  return std::string(host_target);
#endif
}

std::string host_message(std::string message) {
#ifdef _WIN32
  std::string converted;
  if (!utf8_to_windows1252(message, converted)) return converted;
#endif
  return message;
}

std::unique_ptr<Connection> open_host_target(std::string_view host_target, const OpenOptions& options) {
  try {
    return open_connection(engine_target(host_target), options);
  } catch (const DatabaseError& error) {
    throw DatabaseError(host_message(error.what()), error.kind());
  }
}

}  // namespace kovo
