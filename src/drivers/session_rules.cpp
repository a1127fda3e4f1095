#include "drivers/session_rules.h"

namespace kovo::session_rules {
namespace {

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

std::string postgresql_settings_statement() {
  std::string sql;
  for (const Setting& setting : kPostgresql) {
    if (!sql.empty()) sql += "; ";
    sql += "SET ";
    sql += setting.name;
    sql += " TO '";
    sql += setting.value;
    sql += '\'';
  }
  return sql;
}

Encoding database_encoding(std::string_view name) {
  const std::string text = upper(name);
  if (text == "WIN1252" || text == "SQL_ASCII" || text == "NONE" || text == "OCTETS") return Encoding::every_byte;
  if (text == "UTF8" || text == "UNICODE_FSS" || text == "UTF-8") return Encoding::converted;
  return Encoding::loses_characters;
}

}  // namespace kovo::session_rules
