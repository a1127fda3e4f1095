// The Windows console. The tool writes UTF-8 through the C runtime, as on
// Linux, and so do its redirected outputs and files. A console shows the
// characters themselves only when given them as UTF-16, whatever its code
// page and whatever the runtime does with bytes bound for a console: so each
// of standard output and error that is a console is handed a pipe instead,
// and a thread turns what arrives into WriteConsoleW calls on the console.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/windows/console_windows.h"

namespace kovo::cli {
namespace {

struct Relay {
  int fd = -1;                     // 1 or 2, now the pipe's writing end
  HANDLE console = nullptr;        // where the text goes
  HANDLE pipe = nullptr;           // the reading end
  HANDLE thread = nullptr;
};

Relay g_relays[2];

// The length of the first `length` bytes that ends on a whole UTF-8
// character: a character the read cut off waits for the next one.
DWORD complete_part(const char* bytes, DWORD length) {
  DWORD lead = length;
  DWORD continuations = 0;
  while (lead > 0 && continuations < 3 && (static_cast<unsigned char>(bytes[lead - 1]) & 0xC0) == 0x80) {
    --lead;
    ++continuations;
  }
  if (lead == 0) return length;  // no lead byte: the converter marks what is there
  const auto first = static_cast<unsigned char>(bytes[lead - 1]);
  const DWORD needed = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
  return needed > continuations + 1 ? lead - 1 : length;
}

DWORD WINAPI relay_to_console(void* parameter) {
  Relay& relay = *static_cast<Relay*>(parameter);
  char buffer[4096];
  DWORD kept = 0;  // the start of a character the last read cut off
  std::wstring wide;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(relay.pipe, buffer + kept, sizeof buffer - kept, &got, nullptr) || got == 0) break;
    const DWORD length = kept + got;
    const DWORD whole = complete_part(buffer, length);
    const int count = MultiByteToWideChar(CP_UTF8, 0, buffer, static_cast<int>(whole), nullptr, 0);
    wide.resize(static_cast<std::size_t>(count));
    MultiByteToWideChar(CP_UTF8, 0, buffer, static_cast<int>(whole), wide.data(), count);
    DWORD written = 0;
    WriteConsoleW(relay.console, wide.data(), static_cast<DWORD>(count), &written, nullptr);
    kept = length - whole;
    for (DWORD i = 0; i < kept; ++i) buffer[i] = buffer[whole + i];
  }
  CloseHandle(relay.pipe);
  return 0;
}

// Lets every relay write out what the runtime still holds, then waits for it.
void finish_relays() {
  std::fflush(stdout);
  std::fflush(stderr);
  for (Relay& relay : g_relays) {
    if (relay.thread == nullptr) continue;
    _close(relay.fd);  // the pipe's last writing end: the thread reads its end and stops
    WaitForSingleObject(relay.thread, INFINITE);
    CloseHandle(relay.thread);
    relay.thread = nullptr;
  }
}

bool start_relay(Relay& relay, int fd, DWORD which) {
  const HANDLE standard = GetStdHandle(which);
  DWORD mode = 0;
  if (standard == nullptr || standard == INVALID_HANDLE_VALUE || !GetConsoleMode(standard, &mode)) return false;
  // A console handle of the relay's own: _dup2 below closes the stream's.
  relay.console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (relay.console == INVALID_HANDLE_VALUE) return false;
  HANDLE writing = nullptr;
  if (!CreatePipe(&relay.pipe, &writing, nullptr, 0)) {
    CloseHandle(relay.console);
    return false;
  }
  relay.thread = CreateThread(nullptr, 0, &relay_to_console, &relay, 0, nullptr);
  if (relay.thread == nullptr) {
    CloseHandle(relay.pipe);
    CloseHandle(writing);
    CloseHandle(relay.console);
    return false;
  }
  const int pipe_fd = _open_osfhandle(reinterpret_cast<intptr_t>(writing), _O_WRONLY | _O_BINARY);
  if (pipe_fd < 0 || _dup2(pipe_fd, fd) != 0) {
    // The console stays as it was; the thread reads the end of its pipe.
    if (pipe_fd >= 0) _close(pipe_fd);
    else CloseHandle(writing);
    WaitForSingleObject(relay.thread, INFINITE);
    CloseHandle(relay.thread);
    CloseHandle(relay.console);
    relay.thread = nullptr;
    return false;
  }
  _close(pipe_fd);  // fd now holds the only writing end
  relay.fd = fd;
  return true;
}

}  // namespace

void use_utf8_console() {
  const bool out = start_relay(g_relays[0], _fileno(stdout), STD_OUTPUT_HANDLE);
  const bool err = start_relay(g_relays[1], _fileno(stderr), STD_ERROR_HANDLE);
  if (out || err) std::atexit(&finish_relays);
}

}  // namespace kovo::cli
