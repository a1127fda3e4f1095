// The Windows console's code page: UTF-8 while the tool runs.
#pragma once

namespace kovo::cli {

// Selects code page 65001 for a console on standard output or error and
// restores the console's own at exit; does nothing when both are
// redirected, whose bytes are UTF-8 already.
void use_utf8_console();

}  // namespace kovo::cli
