// A target text fit to show: every message, trace line and summary names a
// target this way, never with its password.
#pragma once

#include <string>
#include <string_view>

namespace kovo {

// `target` with each password replaced by "***": the value of every
// "password=" option after the "?" (firebird:...?password=..,
// postgresql://...?password=..) and the password of a URL's "user:password@"
// (postgresql://user:password@host/db). Everything else is kept as it is.
std::string masked_target(std::string_view target);

}  // namespace kovo
