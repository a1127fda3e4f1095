// The Windows console: the tool writes UTF-8, as on Linux (and so do its
// redirected outputs and files). A console shows those bytes right only in
// code page 65001, which the tool selects while it runs and gives back
// when it ends.
#include <windows.h>

#include <cstdlib>

#include "cli/windows/console_windows.h"

namespace kovo::cli {
namespace {

UINT g_original_output_cp = 0;

void restore_console() {
  if (g_original_output_cp != 0) SetConsoleOutputCP(g_original_output_cp);
}

bool is_console(DWORD which) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

}  // namespace

void use_utf8_console() {
  if (!is_console(STD_OUTPUT_HANDLE) && !is_console(STD_ERROR_HANDLE)) return;
  const UINT original = GetConsoleOutputCP();
  if (original == CP_UTF8 || SetConsoleOutputCP(CP_UTF8) == 0) return;
  g_original_output_cp = original;
  std::atexit(&restore_console);
}

}  // namespace kovo::cli
