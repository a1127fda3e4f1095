#include "cli/spooled_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kovo::cli {
namespace {

std::string reason() { return errno != 0 ? std::string(": ") + std::strerror(errno) : std::string(); }

}  // namespace

SpooledInput::SpooledInput(json::Input& source, std::string name, std::size_t in_memory)
    : source_(source), name_(std::move(name)), in_memory_(in_memory) {}

SpooledInput::~SpooledInput() {
  if (spill_ != nullptr) std::fclose(spill_);
}

void SpooledInput::keep(const char* bytes, std::size_t size) {
  const std::size_t to_memory = std::min(size, in_memory_ - std::min(in_memory_, memory_.size()));
  memory_.append(bytes, to_memory);
  if (to_memory == size) return;
  errno = 0;
  if (spill_ == nullptr && (spill_ = std::tmpfile()) == nullptr) {
    throw std::runtime_error("cannot keep a copy of " + name_ + " in a temporary file" + reason());
  }
  const std::size_t rest = size - to_memory;
  if (std::fwrite(bytes + to_memory, 1, rest, spill_) != rest) {
    throw std::runtime_error("cannot keep a copy of " + name_ + " in a temporary file" + reason());
  }
}

std::size_t SpooledInput::read(char* buffer, std::size_t size) {
  if (!replaying_) {
    if (source_ended_) return 0;
    const std::size_t got = source_.read(buffer, size);
    if (got == 0) source_ended_ = true;
    keep(buffer, got);
    return got;
  }
  if (memory_pos_ < memory_.size()) {
    const std::size_t count = std::min(size, memory_.size() - memory_pos_);
    std::memcpy(buffer, memory_.data() + memory_pos_, count);
    memory_pos_ += count;
    return count;
  }
  if (spill_ == nullptr) return 0;
  errno = 0;
  const std::size_t count = std::fread(buffer, 1, size, spill_);
  if (count < size && std::ferror(spill_)) {
    throw std::runtime_error("cannot read the copy of " + name_ + " again" + reason());
  }
  return count;
}

void SpooledInput::rewind() {
  if (!replaying_) {
    // Whatever the first reading left unread is taken too, so that the
    // copy is the whole source.
    char buffer[64 * 1024];
    while (!source_ended_) read(buffer, sizeof buffer);
  }
  replaying_ = true;
  memory_pos_ = 0;
  errno = 0;
  if (spill_ != nullptr && (std::fflush(spill_) != 0 || std::fseek(spill_, 0, SEEK_SET) != 0)) {
    throw std::runtime_error("cannot read the copy of " + name_ + " again" + reason());
  }
  if (spill_ != nullptr) std::clearerr(spill_);
}

}  // namespace kovo::cli
