#include "interface/host/host_text.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "interface/host/text_allocator.h"
#include "interface/host/text_layout.h"

namespace kovo::host {
namespace {

// The count and the length end the header, each 4 or 8 bytes wide. On
// 32-bit builds both layouts have them 4 bytes wide, so reading a text
// needs no layout (and settles none); on 64-bit builds it does.
std::size_t field_bytes() noexcept {
  if constexpr (sizeof(void*) == 4) {
    return 4;
  } else {
    return settled_text_layout().field_bytes;
  }
}

template <typename Count>
Count* count_at(HostText text) noexcept {
  return reinterpret_cast<Count*>(const_cast<char*>(text) - 2 * sizeof(Count));
}

std::int64_t length_of(HostText text, std::size_t width) noexcept {
  if (width == 8) {
    std::int64_t length;
    std::memcpy(&length, text - 8, sizeof length);
    return length;
  }
  std::int32_t length;
  std::memcpy(&length, text - 4, sizeof length);
  return length;
}

// Locked operations of the count's own width; a negative count is a
// constant, never counted.
template <typename Count>
void retain(HostText text) noexcept {
  Count* count = count_at<Count>(text);
  if (__atomic_load_n(count, __ATOMIC_RELAXED) >= 0) __atomic_add_fetch(count, 1, __ATOMIC_SEQ_CST);
}

template <typename Count>
bool release_last(HostText text) noexcept {
  Count* count = count_at<Count>(text);
  if (__atomic_load_n(count, __ATOMIC_RELAXED) < 0) return false;
  return __atomic_sub_fetch(count, 1, __ATOMIC_SEQ_CST) == 0;
}

}  // namespace

std::string_view text_view(HostText text) noexcept {
  if (!text) return {};
  const std::int64_t length = length_of(text, field_bytes());
  return {text, length > 0 ? static_cast<std::size_t>(length) : 0};
}

void retain_text(HostText text) noexcept {
  if (!text) return;
  if (field_bytes() == 8) {
    retain<std::int64_t>(text);
  } else {
    retain<std::int32_t>(text);
  }
}

void release_text(HostText text) noexcept {
  if (!text) return;
  const bool last = field_bytes() == 8 ? release_last<std::int64_t>(text)
                                       : release_last<std::int32_t>(text);
  if (last) free_text_block(const_cast<char*>(text) - settled_text_layout().header_bytes);
}

char* make_text(std::string_view characters) {
  if (characters.empty()) return nullptr;
  const TextLayout layout = settled_text_layout();
  if (characters.size() > static_cast<std::size_t>(INT32_MAX) - layout.header_bytes - 1) {
    throw std::bad_alloc();
  }
  auto* block = static_cast<char*>(allocate_text_block(layout.header_bytes + characters.size() + 1));
  std::memset(block, 0, layout.header_bytes);  // padding included
  char* text = block + layout.header_bytes;
  if (layout.header_bytes > 8) {
    // Code page and element size open the 12- and 24-byte headers and
    // follow the 16-byte header's 4 bytes of padding.
    const std::uint16_t code_page_and_element_size[2] = {layout.code_page, 1};
    std::memcpy(block + (layout.header_bytes == 16 ? 4 : 0), code_page_and_element_size, 4);
  }
  if (layout.field_bytes == 8) {
    const std::int64_t count_and_length[2] = {1, static_cast<std::int64_t>(characters.size())};
    std::memcpy(text - 16, count_and_length, 16);
  } else {
    const std::int32_t count_and_length[2] = {1, static_cast<std::int32_t>(characters.size())};
    std::memcpy(text - 8, count_and_length, 8);
  }
  std::memcpy(text, characters.data(), characters.size());
  text[characters.size()] = '\0';
  return text;
}

}  // namespace kovo::host
