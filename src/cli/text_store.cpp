#include "cli/text_store.h"

#include <cstring>

namespace kovo {

std::string_view TextStore::keep(std::string_view text) {
  if (text.empty()) return {};
  char* at = room(text.size());
  std::memcpy(at, text.data(), text.size());
  return std::string_view(at, text.size());
}

char* TextStore::room(std::size_t size) {
  if (size <= left_) {
    char* at = free_;
    free_ += size;
    left_ -= size;
    return at;
  }
  if (size > next_block_ / 4) {
    // Its own block; the shared one keeps its free end.
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(size == 0 ? 1 : size));
    return blocks_.back().get();
  }
  blocks_.push_back(std::make_unique_for_overwrite<char[]>(next_block_));
  free_ = blocks_.back().get() + size;
  left_ = next_block_ - size;
  if (next_block_ < kLargestBlock) next_block_ *= 2;
  return blocks_.back().get();
}

void TextStore::clear() {
  blocks_.clear();
  free_ = nullptr;
  left_ = 0;
  next_block_ = kFirstBlock;
}

}  // namespace kovo
