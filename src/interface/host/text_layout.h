// The header the host's compiler puts before a text's characters: 8 bytes
// (count, length) by default, or 12 (code page, element size, count,
// length) for Delphi 2009 and later and Free Pascal. Count and length sit at
// -8 and -4 in both, so incoming texts read the same; the layout matters
// where the library makes a text and where it frees one. A host states it
// once, before the library has made or freed any text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kovo::host {

struct TextLayout {
  std::size_t header_bytes;  // 8 or 12
  std::uint16_t code_page;   // written into a 12-byte header
};

// Refused (false) for a header other than 8 or 12, a code page with the
// 8-byte header (it has no room for one) or beyond 16 bits, a second
// statement, or once a text was made or freed.
bool state_text_layout(std::int32_t header_bytes, std::uint32_t code_page) noexcept;

// The layout in force; the first use settles it (8 bytes when none was
// stated).
TextLayout settled_text_layout() noexcept;

}  // namespace kovo::host
