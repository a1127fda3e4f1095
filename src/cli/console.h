// The tool's terminal side: the error report on standard error and the
// progress bar that shares that stream.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace kovo::cli {

bool is_terminal(std::FILE* stream);

// A one-line bar on standard error, redrawn in place, with the documents
// done per second and the time left at that pace:
//   [#########                     ] 300/1000  41.5/s  0:16 left
// Disabled, it draws nothing. Anything else written to the terminal first
// calls clear().
class Progress {
 public:
  Progress(std::int64_t total, bool enabled);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void update(std::int64_t done);
  void clear();

 private:
  std::int64_t total_;
  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// "41.5/s  0:16 left" for `done` of `total` in `elapsed`; digits by the
// tool's own arithmetic.
std::string pace_text(std::int64_t done, std::int64_t total, std::chrono::milliseconds elapsed);

// Whether an error report could not be written to standard error.
bool error_report_failed();

// Shows every error report on standard error (caption, then the text in
// UTF-8 with plain line ends), clearing the progress bar first; never waits
// for anyone, so unattended runs go on.
void install_error_report();

// Writes Windows-1252 `text` to `out` as UTF-8.
void write_text(std::FILE* out, std::string_view windows1252);

}  // namespace kovo::cli
