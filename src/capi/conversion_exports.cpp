// The conversions a C host needs to fill the argument structs: its UTF-8
// texts into Windows-1252, its ISO 8601 dates into day counts (the same
// code as the tool's document reader).
#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "capi/c_texts.h"
#include "conversions/day_count.h"
#include "conversions/utf16.h"
#include "conversions/utf8.h"
#include "conversions/windows1252.h"
#include "kovolink.h"

namespace {

using kovo::capi::copy_to_c;
using kovo::capi::set_error;

// Why `utf8` stops converting after `converted` characters.
std::string refusal(std::string_view utf8, std::size_t converted, char32_t bad) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < converted; ++i) pos += kovo::decode_utf8(utf8, pos).length;
  std::string where = "character ";
  where.append(std::to_string(converted + 1)).append(" (byte ").append(std::to_string(pos + 1)).append(")");
  if (kovo::decode_utf8(utf8, pos).fault != kovo::Utf8Char::Fault::none) {
    return "not UTF-8: " + where + " is no valid UTF-8 sequence";
  }
  return where + ", " + kovo::code_point_name(bad) + ", cannot be written in Windows-1252";
}

template <typename Body>
char* converted_or_null(char** errptr, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    set_error(errptr, "out of memory");
    return nullptr;
  }
}

}  // namespace

extern "C" {

KOVO_API char* KOVO_CALL kovo_windows1252_from_utf8(const char* utf8, char** errptr) {
  return converted_or_null(errptr, [&]() -> char* {
    const std::string_view text = utf8 == nullptr ? std::string_view{} : utf8;
    std::string out;
    if (const auto bad = kovo::utf8_to_windows1252(text, out)) {
      set_error(errptr, refusal(text, out.size(), *bad));
      return nullptr;
    }
    char* copy = copy_to_c(out);
    if (copy == nullptr) set_error(errptr, "out of memory");
    return copy;
  });
}

KOVO_API char* KOVO_CALL kovo_utf8_from_windows1252(const char* text, char** errptr) {
  return converted_or_null(errptr, [&]() -> char* {
    char* copy = copy_to_c(kovo::windows1252_to_utf8(text == nullptr ? std::string_view{} : text));
    if (copy == nullptr) set_error(errptr, "out of memory");
    return copy;
  });
}

KOVO_API char* KOVO_CALL kovo_windows1252_from_utf16(const uint16_t* utf16, char** errptr) {
  return converted_or_null(errptr, [&]() -> char* {
    std::u16string text;
    for (const uint16_t* unit = utf16; unit != nullptr && *unit != 0; ++unit) text += static_cast<char16_t>(*unit);
    std::string out;
    if (const auto bad = kovo::utf16_to_windows1252(text, out)) {
      std::string where = "character " + std::to_string(bad->character + 1) + " (UTF-16 unit " +
                          std::to_string(bad->unit + 1) + ")";
      set_error(errptr, bad->lone_surrogate
                            ? "not UTF-16: " + where + " is a surrogate without its pair"
                            : where + ", " + kovo::code_point_name(bad->code_point) +
                                  ", cannot be written in Windows-1252");
      return nullptr;
    }
    char* copy = copy_to_c(out);
    if (copy == nullptr) set_error(errptr, "out of memory");
    return copy;
  });
}

KOVO_API uint16_t* KOVO_CALL kovo_utf16_from_windows1252(const char* text, char** errptr) {
  try {
    const std::u16string utf16 = kovo::windows1252_to_utf16(text == nullptr ? std::string_view{} : text);
    auto* copy = static_cast<uint16_t*>(std::malloc((utf16.size() + 1) * sizeof(uint16_t)));
    if (copy == nullptr) {
      set_error(errptr, "out of memory");
      return nullptr;
    }
    for (std::size_t i = 0; i < utf16.size(); ++i) copy[i] = utf16[i];
    copy[utf16.size()] = 0;
    return copy;
  } catch (...) {
    set_error(errptr, "out of memory");
    return nullptr;
  }
}

KOVO_API kovo_result KOVO_CALL kovo_date_from_iso8601(const char* text, double* date, char** errptr) {
  if (text == nullptr || date == nullptr) {
    set_error(errptr, text == nullptr ? "no date text (NULL)" : "no place for the date (NULL)");
    return KOVO_ERROR;
  }
  try {
    const auto parsed = kovo::parse_iso_datetime(text);
    if (const auto* why = std::get_if<std::string>(&parsed)) {
      std::string message = "'";
      set_error(errptr, message.append(text).append("': ").append(*why));
      return KOVO_ERROR;
    }
    *date = std::get<double>(parsed);
    return KOVO_OK;
  } catch (...) {
    set_error(errptr, "out of memory");
    return KOVO_ERROR;
  }
}

}  // extern "C"
