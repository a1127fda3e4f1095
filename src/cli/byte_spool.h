// Bytes kept to be read again: in memory up to a share, the rest in an
// anonymous temporary file that no other process can reach. Written once,
// then read back from the start as many times as wanted.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace kovo::cli {

class ByteSpool {
 public:
  static constexpr std::size_t kInMemory = 4u << 20;

  // `name` is what the bytes are, for messages ("the documents of notas.json").
  explicit ByteSpool(std::string name, std::size_t in_memory = kInMemory);
  ~ByteSpool();
  ByteSpool(const ByteSpool&) = delete;
  ByteSpool& operator=(const ByteSpool&) = delete;

  // Keeps `size` more bytes; only before the first rewind(). Throws
  // std::runtime_error when the temporary file cannot take them.
  void append(const char* bytes, std::size_t size);
  // Back to the first byte kept, for reading. Throws std::runtime_error.
  void rewind();
  // Up to `size` bytes from where reading stands; 0 at the end. Throws
  // std::runtime_error when the temporary file cannot be read.
  std::size_t read(char* buffer, std::size_t size);

 private:
  std::string name_;
  std::size_t in_memory_;
  std::string memory_;
  std::FILE* spill_ = nullptr;  // the bytes past memory_
  std::size_t memory_pos_ = 0;  // while reading
};

}  // namespace kovo::cli
