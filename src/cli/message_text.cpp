#include "cli/message_text.h"

#include "conversions/utf8.h"
#include "conversions/windows1252.h"
#include "sql/database_error.h"

namespace kovo {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Characters that change how a terminal shows what follows: the C0 and C1
// controls, DEL, and the marks that reorder text direction.
bool steers_terminal(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x200E || cp == 0x200F ||
         (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

void append_escape(std::string& out, char32_t cp) {
  switch (cp) {
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
}

}  // namespace

std::string shown_text(std::string_view utf8) {
  std::string out = "\"";
  std::size_t characters = 0;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    if (characters == kShownCharacters) {
      out += "\"...";
      return out;
    }
    ++characters;
    const Utf8Char c = decode_utf8(utf8, pos);
    if (c.fault != Utf8Char::Fault::none) {
      const auto byte = static_cast<unsigned char>(utf8[pos]);
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
      ++pos;
      continue;
    }
    if (c.code_point == '"' || c.code_point == '\\') {
      out += '\\';
      out += static_cast<char>(c.code_point);
    } else if (steers_terminal(c.code_point)) {
      append_escape(out, c.code_point);
    } else {
      out.append(utf8.substr(pos, c.length));
    }
    pos += c.length;
  }
  out += '"';
  return out;
}

std::string message_of(const std::exception& error) {
  if (dynamic_cast<const DatabaseError*>(&error) != nullptr) return windows1252_to_utf8(error.what());
  return utf8_from_any(error.what());
}

std::string shown_number(std::string_view number) {
  if (number.size() <= kShownCharacters) return std::string(number);
  constexpr std::size_t kEnd = 10;
  return std::string(number.substr(0, kShownCharacters - kEnd)) + "..." +
         std::string(number.substr(number.size() - kEnd)) + " (" + std::to_string(number.size()) + " characters)";
}

}  // namespace kovo
