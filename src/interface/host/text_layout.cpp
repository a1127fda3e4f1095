#include "interface/host/text_layout.h"

#include <atomic>

namespace kovo::host {
namespace {

// 0 while nothing is settled; otherwise kSettled, the 12-byte flag and the
// code page, in one word so that a statement and a first use cannot mix.
constexpr std::uint32_t kSettled = 1u << 31;
constexpr std::uint32_t kTwelveBytes = 1u << 16;

std::atomic<std::uint32_t> layout{0};

}  // namespace

bool state_text_layout(std::int32_t header_bytes, std::uint32_t code_page) noexcept {
  std::uint32_t stated = kSettled;
  if (header_bytes == 12 && code_page <= 0xFFFF) {
    stated |= kTwelveBytes | code_page;
  } else if (header_bytes != 8 || code_page != 0) {
    return false;
  }
  std::uint32_t untouched = 0;
  return layout.compare_exchange_strong(untouched, stated, std::memory_order_acq_rel);
}

TextLayout settled_text_layout() noexcept {
  std::uint32_t current = 0;
  // Loses only to a statement that completed first.
  layout.compare_exchange_strong(current, kSettled, std::memory_order_acq_rel);
  if (current == 0) current = kSettled;
  if (current & kTwelveBytes) return {12, static_cast<std::uint16_t>(current & 0xFFFF)};
  return {8, 0};
}

}  // namespace kovo::host
