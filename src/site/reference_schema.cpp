#include "site/reference_schema.h"

#include <cctype>

#include "sql/schema_loader.h"

namespace kovo {
namespace {

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The parts of a column list, split at commas outside parentheses.
std::vector<std::string_view> definitions(std::string_view list) {
  std::vector<std::string_view> parts;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] == '(') ++depth;
    if (list[i] == ')') --depth;
    if (list[i] == ',' && depth == 0) {
      parts.push_back(trim(list.substr(start, i - start)));
      start = i + 1;
    }
  }
  parts.push_back(trim(list.substr(start)));
  return parts;
}

// Strips SQL line comments, which the schema files put between columns.
std::string without_comments(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '-' && i + 1 < text.size() && text[i + 1] == '-') {
      while (i < text.size() && text[i] != '\n') ++i;
    }
    if (i < text.size()) out += text[i];
  }
  return out;
}

int number_in_parentheses(std::string_view text) {
  const auto open = text.find('(');
  if (open == std::string_view::npos) return 0;
  int value = 0;
  for (std::size_t i = open + 1; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

ColumnType column_type(std::string_view declared) {
  const std::string text = upper(trim(declared));
  ColumnType type;
  type.name = std::string(trim(declared));
  using Kind = ColumnType::Kind;
  const bool scaled = text.find(',') != std::string::npos && !starts_with(text, "VARCHAR");
  if (starts_with(text, "INT") || starts_with(text, "BIGINT") || starts_with(text, "SMALLINT")) {
    type.kind = Kind::whole_number;
  } else if (starts_with(text, "NUMERIC") || starts_with(text, "DECIMAL")) {
    type.kind = scaled ? Kind::number : Kind::whole_number;
  } else if (starts_with(text, "DOUBLE") || starts_with(text, "REAL") || starts_with(text, "FLOAT")) {
    type.kind = Kind::number;
  } else if (starts_with(text, "DATE")) {
    type.kind = Kind::date;
  } else if (starts_with(text, "TIMESTAMP")) {
    type.kind = Kind::timestamp;
  } else if (starts_with(text, "TIME")) {
    type.kind = Kind::time;
  } else if (starts_with(text, "VARCHAR") || starts_with(text, "CHAR") || starts_with(text, "CHARACTER") ||
             starts_with(text, "NVARCHAR")) {
    type.kind = Kind::text;
    type.length = number_in_parentheses(text);
  } else if (starts_with(text, "TEXT") || starts_with(text, "BLOB SUB_TYPE TEXT") || starts_with(text, "BLOB SUB_TYPE 1") ||
             starts_with(text, "CLOB")) {
    type.kind = Kind::text;
  }
  return type;
}

std::vector<ReferenceTable> reference_tables(std::string_view script) {
  std::vector<ReferenceTable> tables;
  for (const std::string& statement : split_statements(script)) {
    const std::string text = without_comments(statement);
    const std::string_view body = trim(text);
    if (!starts_with(upper(body.substr(0, 12)), "CREATE TABLE")) continue;
    const auto open = body.find('(');
    const auto close = body.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) continue;
    ReferenceTable table;
    table.name = upper(trim(body.substr(12, open - 12)));
    for (const std::string_view definition : definitions(body.substr(open + 1, close - open - 1))) {
      const std::string head = upper(definition.substr(0, definition.find_first_of(" \t\r\n(")));
      if (head.empty() || head == "PRIMARY" || head == "UNIQUE" || head == "CONSTRAINT" || head == "FOREIGN" ||
          head == "CHECK") {
        continue;
      }
      std::string_view rest = trim(definition.substr(head.size()));
      // The type ends where a constraint begins.
      const std::string rest_upper = upper(rest);
      std::size_t end = rest.size();
      for (const char* word : {" NOT ", " PRIMARY ", " DEFAULT ", " UNIQUE", " REFERENCES ", " CHECK", " NULL",
                               " COLLATE ", " CHARACTER SET "}) {
        const std::size_t at = (rest_upper + ' ').find(word);
        if (at != std::string::npos && at < end) end = at;
      }
      table.columns.push_back({head, column_type(rest.substr(0, end))});
    }
    tables.push_back(std::move(table));
  }
  return tables;
}

std::string type_fault(const ColumnType& reference, const ColumnType& actual, bool& shorter) {
  using Kind = ColumnType::Kind;
  shorter = false;
  const auto needs = [&](const char* what) { return actual.name + " cannot hold " + what; };
  switch (reference.kind) {
    case Kind::whole_number:
      if (actual.kind == Kind::whole_number || actual.kind == Kind::number) return {};
      return needs("the whole numbers written");
    case Kind::number:
      if (actual.kind == Kind::number) return {};
      return needs("the amounts written (with their fractions)");
    case Kind::date:
      if (actual.kind == Kind::date || actual.kind == Kind::timestamp) return {};
      return needs("the dates written ('mm/dd/yyyy')");
    case Kind::time:
      if (actual.kind == Kind::time) return {};
      return needs("the times written ('hh:mm:ss')");
    case Kind::text:
      if (actual.kind != Kind::text) return needs("the texts written");
      if (reference.length == 0 && actual.length != 0) {
        shorter = true;
        return actual.name + " holds " + std::to_string(actual.length) + " characters; the texts written have no limit";
      }
      if (actual.length != 0 && actual.length < reference.length) {
        shorter = true;
        return actual.name + " holds " + std::to_string(actual.length) + " characters; up to " +
               std::to_string(reference.length) + " may be written";
      }
      return {};
    case Kind::timestamp:
    case Kind::other: break;
  }
  return {};
}

}  // namespace kovo
