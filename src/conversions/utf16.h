// Windows-1252 to and from UTF-16, the strings of managed hosts (C#, Java)
// and of the Windows wide-character API.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kovo {

// Why a UTF-16 text cannot become Windows-1252: the character at UTF-16
// unit `unit` (from 0), the `character`-th (from 0), is a surrogate without
// its pair (`lone_surrogate`) or `code_point`, which the code page lacks.
struct Utf16Refusal {
  std::size_t unit = 0;
  std::size_t character = 0;
  char32_t code_point = 0;
  bool lone_surrogate = false;
};

// Appends the Windows-1252 bytes of `utf16` to `out`, stopping at the
// first character it cannot convert.
std::optional<Utf16Refusal> utf16_to_windows1252(std::u16string_view utf16, std::string& out);

std::u16string windows1252_to_utf16(std::string_view bytes);

}  // namespace kovo
