// The target of kovo_open as the engines read it, whose paths are UTF-8.
// In Windows the host's target is Windows-1252 like every text of the C
// interface, so that "sqlite:C:\Usuários\nfe.db" names that folder; in
// Linux it is a path as the file system holds it (UTF-8), passed on as it
// is.
#pragma once

#include <string>

#include "conversions/windows1252.h"

namespace kovo::capi {

inline std::string engine_target(const char* target) {
#ifdef _WIN32
  return windows1252_to_utf8(target);
#else
  return target;
#endif
}

}  // namespace kovo::capi
