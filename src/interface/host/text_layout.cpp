#include "interface/host/text_layout.h"

#include <atomic>

namespace kovo::host {
namespace {

// 0 while nothing is settled; otherwise kSettled, the large-header flag and
// the code page, in one word so that a statement and a first use cannot mix.
constexpr std::uint32_t kSettled = 1u << 31;
constexpr std::uint32_t kLargeHeader = 1u << 16;

// What a host that states nothing gets: on 64-bit builds Delphi's 16-byte
// header, whose code page field is then Windows-1252, the texts' own.
constexpr std::uint32_t kUnstated = kSettled | (sizeof(void*) == 8 ? 1252u : 0u);

std::atomic<std::uint32_t> layout{0};

TextLayout layout_of(std::uint32_t word) noexcept {
  const auto code_page = static_cast<std::uint16_t>(word & 0xFFFF);
  if (word & kLargeHeader) {
    return {static_cast<std::size_t>(kLargeHeaderBytes), code_page, sizeof(void*) == 8 ? 8u : 4u};
  }
  return {static_cast<std::size_t>(kDefaultHeaderBytes), code_page, 4};
}

}  // namespace

bool state_text_layout(std::int32_t header_bytes, std::uint32_t code_page) noexcept {
  if (code_page > 0xFFFF) return false;
  std::uint32_t stated = kSettled;
  if (header_bytes == kLargeHeaderBytes) {
    stated |= kLargeHeader | code_page;
  } else if (header_bytes == kDefaultHeaderBytes && (header_bytes > 8 || code_page == 0)) {
    stated |= code_page;
  } else {
    return false;
  }
  std::uint32_t untouched = 0;
  return layout.compare_exchange_strong(untouched, stated, std::memory_order_acq_rel);
}

TextLayout settled_text_layout() noexcept {
  std::uint32_t current = layout.load(std::memory_order_acquire);
  if (current == 0) {
    // Loses only to a statement that completed first.
    layout.compare_exchange_strong(current, kUnstated, std::memory_order_acq_rel);
    if (current == 0) current = kUnstated;
  }
  return layout_of(current);
}

}  // namespace kovo::host
