// The Windows console: the tool's UTF-8 shown as its characters.
#pragma once

namespace kovo::cli {

// Routes each of standard output and error that is a console through a
// relay that writes it to the console as UTF-16, until the process exits;
// leaves redirected streams alone, whose bytes are UTF-8 already.
void use_utf8_console();

}  // namespace kovo::cli
