// Texts from a user's file shown inside the tool's messages: a key or a
// value may hold anything, and a terminal obeys control characters, so a
// quoted text shows them as escapes and is cut to a readable length.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

namespace kovo {

// Longest text shown in full, in characters.
inline constexpr std::size_t kShownCharacters = 60;

// `utf8` in double quotes, JSON style: a quote, a backslash, the C0 and C1
// control characters and DEL as escapes (\", \\, \n, \r, \t, \u001B ...);
// past kShownCharacters the text is cut and "..." follows the closing quote.
// Bytes that are not UTF-8 show as \xFF.
std::string shown_text(std::string_view utf8);

// A failure's message as the tool shows it, UTF-8: a DatabaseError's is
// the library's Windows-1252, converted; any other is the tool's own UTF-8,
// a byte that is not UTF-8 taken as Windows-1252 (windows1252.h), so that
// every line the tool writes is UTF-8.
std::string message_of(const std::exception& error);

// A number as written in a file, cut in the middle when longer than
// kShownCharacters: "1234...5678 (900 characters)".
std::string shown_number(std::string_view number);

}  // namespace kovo
