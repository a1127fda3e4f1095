// kovolink: the command-line tool. Every failure ends as a message and an
// exit status; nothing escapes main.
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/message_text.h"
#ifdef _WIN32
#include "cli/windows/console_windows.h"
#endif

int main(int argc, char** argv) {
#ifdef SIGPIPE
  // A closed pipe is a write error to report, after rolling back the
  // document in hand, not a signal that ends the run halfway.
  std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef _WIN32
  kovo::cli::use_utf8_console();
#endif
  try {
    kovo::cli::install_error_report();
    return kovo::cli::run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kovolink: %s\n", kovo::message_of(error).c_str());
  } catch (...) {
    std::fprintf(stderr, "kovolink: unknown failure\n");
  }
  return 1;
}
