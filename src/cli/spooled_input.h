// The documents read once. The first reading passes the source's bytes on
// and keeps a copy; every reading after rewind() replays that copy and
// never the source again. So what a run registers is byte for byte what it
// checked, whatever happens to the source meanwhile (appended, truncated,
// rewritten), and a source that cannot be read twice (a pipe, a FIFO,
// standard input from where the shell left it) is read once.
//
// The copy is kept in memory up to `in_memory` bytes, the rest in an
// anonymous temporary file that no other process can reach.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "cli/json.h"

namespace kovo::cli {

class SpooledInput final : public json::Input {
 public:
  static constexpr std::size_t kInMemory = 4u << 20;

  // `source` must outlive this; `name` is for messages.
  SpooledInput(json::Input& source, std::string name, std::size_t in_memory = kInMemory);
  ~SpooledInput() override;
  SpooledInput(const SpooledInput&) = delete;
  SpooledInput& operator=(const SpooledInput&) = delete;

  std::size_t read(char* buffer, std::size_t size) override;
  void rewind() override;

 private:
  void keep(const char* bytes, std::size_t size);

  json::Input& source_;
  std::string name_;
  std::size_t in_memory_;
  std::string memory_;
  std::FILE* spill_ = nullptr;  // the bytes past memory_
  bool replaying_ = false;
  bool source_ended_ = false;
  std::size_t memory_pos_ = 0;  // while replaying
};

}  // namespace kovo::cli
