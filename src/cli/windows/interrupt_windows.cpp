// Ctrl-C and Ctrl-Break in a Windows console. The console calls the handler
// on a thread of its own: the first press sets the flag the run checks
// between documents; the handler then steps aside, so that a second press
// ends the process at once.
#include <windows.h>

#include <atomic>

#include "cli/interrupt.h"

namespace kovo::cli {
namespace {

std::atomic<bool> g_interrupted{false};

BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (g_interrupted.exchange(true)) return FALSE;  // the second press: the default, which ends the process
  return TRUE;
}

}  // namespace

void catch_interrupt() { SetConsoleCtrlHandler(&on_console_event, TRUE); }

bool interrupted() { return g_interrupted.load(); }

}  // namespace kovo::cli
