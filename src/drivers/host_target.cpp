#include "drivers/host_target.h"

#include "conversions/windows1252.h"

namespace kovo {

std::string engine_target(std::string_view host_target) {
#ifdef _WIN32
  return windows1252_to_utf8(host_target);
#else
  return std::string(host_target);
#endif
}

std::unique_ptr<Connection> open_host_target(std::string_view host_target, const OpenOptions& options) {
  return open_connection(engine_target(host_target), options);
}

}  // namespace kovo
