// What a session must have for the library's statements to mean what they
// say, stated once per engine: the drivers set it, and the checks of a
// site's database and of a host's own connection compare against it.
#pragma once

#include <string>
#include <string_view>

namespace kovo::session_rules {

struct Setting {
  std::string_view name;
  std::string_view value;  // as the server shows it
};

// PostgreSQL: the texts are Windows-1252 bytes, dates 'mm/dd/yyyy', a
// backslash an ordinary character, and floats read back to the last digit.
inline constexpr Setting kPostgresql[] = {
    {"client_encoding", "WIN1252"},
    {"DateStyle", "ISO, MDY"},
    {"standard_conforming_strings", "on"},
    {"extra_float_digits", "3"},
};

// The one statement that gives a PostgreSQL session those settings.
std::string postgresql_settings_statement();

// Firebird: the connection's character set and the SQL dialect of every
// statement, and a new database's default character set.
inline constexpr std::string_view kFirebirdCharacterSet = "WIN1252";
inline constexpr unsigned short kFirebirdDialect = 3;

// A database's own encoding, as it takes the connection's Windows-1252.
enum class Encoding {
  every_byte,     // WIN1252, SQL_ASCII, NONE: every byte kept as it is
  converted,      // UTF8: every character, but not the 5 bytes Windows-1252 leaves undefined
  loses_characters,  // any other: characters of Windows-1252 refused
};
Encoding database_encoding(std::string_view name);

}  // namespace kovo::session_rules
