#include "interface/host/host_text.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "interface/host/text_allocator.h"
#include "interface/host/text_layout.h"

namespace kovo::host {
namespace {

// The count and the length sit just before the characters in every layout.
std::int32_t* count_of(HostText text) noexcept {
  return reinterpret_cast<std::int32_t*>(const_cast<char*>(text) - 8);
}

std::int32_t length_of(HostText text) noexcept {
  std::int32_t length;
  std::memcpy(&length, text - 4, sizeof length);
  return length;
}

bool counted(HostText text) noexcept {
  return text && __atomic_load_n(count_of(text), __ATOMIC_RELAXED) >= 0;
}

}  // namespace

std::string_view text_view(HostText text) noexcept {
  if (!text) return {};
  const std::int32_t length = length_of(text);
  return {text, length > 0 ? static_cast<std::size_t>(length) : 0};
}

void retain_text(HostText text) noexcept {
  if (counted(text)) __atomic_add_fetch(count_of(text), 1, __ATOMIC_SEQ_CST);
}

void release_text(HostText text) noexcept {
  if (!counted(text)) return;
  if (__atomic_sub_fetch(count_of(text), 1, __ATOMIC_SEQ_CST) == 0) {
    free_text_block(const_cast<char*>(text) - settled_text_layout().header_bytes);
  }
}

char* make_text(std::string_view characters) {
  if (characters.empty()) return nullptr;
  const TextLayout layout = settled_text_layout();
  if (characters.size() > static_cast<std::size_t>(INT32_MAX) - layout.header_bytes - 1) {
    throw std::bad_alloc();
  }
  const auto length = static_cast<std::int32_t>(characters.size());
  auto* block = static_cast<char*>(allocate_text_block(layout.header_bytes + characters.size() + 1));
  char* text = block + layout.header_bytes;
  if (layout.header_bytes == 12) {
    const std::uint16_t code_page_and_element_size[2] = {layout.code_page, 1};
    std::memcpy(block, code_page_and_element_size, 4);
  }
  const std::int32_t count = 1;
  std::memcpy(text - 8, &count, 4);
  std::memcpy(text - 4, &length, 4);
  std::memcpy(text, characters.data(), characters.size());
  text[characters.size()] = '\0';
  return text;
}

}  // namespace kovo::host
