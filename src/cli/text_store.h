// Room for a document's texts. The argument structs view them, so a text
// never moves once kept, also when the document is moved; texts share
// blocks rather than taking an allocation each.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace kovo {

class TextStore {
 public:
  TextStore() = default;
  TextStore(TextStore&&) noexcept = default;
  TextStore& operator=(TextStore&&) noexcept = default;
  TextStore(const TextStore&) = delete;
  TextStore& operator=(const TextStore&) = delete;

  // A kept copy of `text`.
  std::string_view keep(std::string_view text);
  // `size` bytes to fill, kept in place.
  char* room(std::size_t size);
  // Every text let go; the blocks are freed.
  void clear();

 private:
  // Blocks grow with what they hold, so a large document takes few; a
  // text larger than a block's quarter takes a block of its own.
  static constexpr std::size_t kFirstBlock = 4096;
  static constexpr std::size_t kLargestBlock = std::size_t{1} << 20;

  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;  // the unused end of the newest shared block
  std::size_t left_ = 0;
  std::size_t next_block_ = kFirstBlock;
};

}  // namespace kovo
