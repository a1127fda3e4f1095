#include "conversions/utf16.h"

#include "conversions/windows1252.h"

namespace kovo {
namespace {

bool is_high(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::optional<Utf16Refusal> utf16_to_windows1252(std::u16string_view utf16, std::string& out) {
  std::size_t character = 0;
  for (std::size_t unit = 0; unit < utf16.size(); ++character) {
    const char16_t first = utf16[unit];
    char32_t cp = first;
    std::size_t length = 1;
    if (is_high(first) && unit + 1 < utf16.size() && is_low(utf16[unit + 1])) {
      cp = 0x10000 + ((char32_t{first} - 0xD800) << 10) + (char32_t{utf16[unit + 1]} - 0xDC00);
      length = 2;
    } else if (is_high(first) || is_low(first)) {
      return Utf16Refusal{unit, character, cp, true};
    }
    const auto byte = windows1252_byte(cp);
    if (!byte) return Utf16Refusal{unit, character, cp, false};
    out += static_cast<char>(*byte);
    unit += length;
  }
  return std::nullopt;
}

std::u16string windows1252_to_utf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  // Every character of the code page lies in the basic plane.
  for (const char c : bytes) out += static_cast<char16_t>(windows1252_code_point(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace kovo
