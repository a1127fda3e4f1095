#include "cli/byte_spool.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "cli/temporary_file.h"

namespace kovo::cli {
namespace {

std::string reason() { return errno != 0 ? std::string(": ") + std::strerror(errno) : std::string(); }

}  // namespace

ByteSpool::ByteSpool(std::string name, std::size_t in_memory) : name_(std::move(name)), in_memory_(in_memory) {}

ByteSpool::~ByteSpool() {
  if (spill_ != nullptr) std::fclose(spill_);
}

void ByteSpool::append(const char* bytes, std::size_t size) {
  // The whole share at once: growing it by doubling would hold the old
  // copy and the new at the moment of each move. Untouched room costs no
  // memory.
  if (memory_.capacity() < in_memory_) memory_.reserve(in_memory_);
  const std::size_t to_memory = std::min(size, in_memory_ - std::min(in_memory_, memory_.size()));
  memory_.append(bytes, to_memory);
  if (to_memory == size) return;
  if (spill_ == nullptr) {
    try {
      spill_ = anonymous_temporary_file();
    } catch (const std::runtime_error& error) {
      throw std::runtime_error("cannot keep " + name_ + ": " + error.what());
    }
  }
  errno = 0;
  const std::size_t rest = size - to_memory;
  if (std::fwrite(bytes + to_memory, 1, rest, spill_) != rest) {
    throw std::runtime_error("cannot keep " + name_ + " in a temporary file" + reason());
  }
}

std::size_t ByteSpool::read(char* buffer, std::size_t size) {
  std::size_t count = 0;
  if (memory_pos_ < memory_.size()) {
    count = std::min(size, memory_.size() - memory_pos_);
    std::memcpy(buffer, memory_.data() + memory_pos_, count);
    memory_pos_ += count;
    if (count == size) return count;
  }
  if (spill_ == nullptr) return count;
  errno = 0;
  const std::size_t more = std::fread(buffer + count, 1, size - count, spill_);
  if (more < size - count && std::ferror(spill_)) {
    throw std::runtime_error("cannot read " + name_ + " again" + reason());
  }
  return count + more;
}

void ByteSpool::rewind() {
  memory_pos_ = 0;
  errno = 0;
  if (spill_ != nullptr && (std::fflush(spill_) != 0 || std::fseek(spill_, 0, SEEK_SET) != 0)) {
    throw std::runtime_error("cannot read " + name_ + " again" + reason());
  }
  if (spill_ != nullptr) std::clearerr(spill_);
}

}  // namespace kovo::cli
