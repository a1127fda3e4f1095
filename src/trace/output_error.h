// A file or stream the tool writes (the trace, the document lines, the
// error report) could not be written. The run stops: a run whose account
// of what it did is incomplete must not go on writing to the database.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kovo {

class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes `text` to `out` and flushes it; throws OutputError naming `what`
// (e.g. "the trace file") with the system's reason when that fails.
inline void write_out(std::FILE* out, std::string_view text, std::string_view what) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
    const int error = errno;
    std::clearerr(out);
    throw OutputError("cannot write " + std::string(what) + (error != 0 ? std::string(": ") + std::strerror(error) : ""));
  }
}

}  // namespace kovo
