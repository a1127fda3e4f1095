// Where a recording connection's trace lines go: one complete line (with
// its "\n") per write.
#pragma once

#include <string_view>

namespace kovo {

class TraceSink {
 public:
  virtual ~TraceSink() = default;
  virtual void write(std::string_view line) = 0;
};

}  // namespace kovo
