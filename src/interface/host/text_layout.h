// The header the host's compiler puts before a text's characters.
//   32-bit builds: 8 bytes (count, length) by default, or 12 (code page,
//     element size, count, length) for Delphi 2009 and later and Free Pascal.
//   64-bit builds: 16 bytes (4 of padding, code page, element size, 32-bit
//     count, 32-bit length) for Delphi by default, or 24 (code page, element
//     size, 4 of padding, 64-bit count, 64-bit length) for Free Pascal.
// Count and length always end the header, so in the 8-, 12- and 16-byte
// layouts they sit at -8 and -4; in the 24-byte one at -16 and -8. A host
// states its layout once, before the library has read, made or freed any
// text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kovo::host {

struct TextLayout {
  std::size_t header_bytes;  // 8 or 12; 16 or 24
  std::uint16_t code_page;   // written into every header but the 8-byte one
  std::size_t field_bytes;   // width of the count and of the length: 4 or 8
};

// The headers this build takes.
inline constexpr std::int32_t kDefaultHeaderBytes = sizeof(void*) == 8 ? 16 : 8;
inline constexpr std::int32_t kLargeHeaderBytes = sizeof(void*) == 8 ? 24 : 12;

// Refused (false) for a header this build does not take, a code page with
// the 8-byte header (it has no room for one) or beyond 16 bits, a second
// statement, or once a text was read, made or freed.
bool state_text_layout(std::int32_t header_bytes, std::uint32_t code_page) noexcept;

// The layout in force; the first use settles it (the default header when
// none was stated, with code page 1252 on 64-bit builds).
TextLayout settled_text_layout() noexcept;

}  // namespace kovo::host
