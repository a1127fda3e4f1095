// The tables and columns the registrations use, with the type of each, read
// from an engine's reference schema (schema/*.sql): the types there follow
// what the statements write.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kovo {

// What a column's type holds, as far as the statements care.
struct ColumnType {
  enum class Kind { whole_number, number, date, time, timestamp, text, other };
  Kind kind = Kind::other;
  int length = 0;  // texts: characters; 0 without a limit
  std::string name;  // as declared or as the catalog shows it
};

struct ReferenceColumn {
  std::string name;  // upper case
  ColumnType type;
};

struct ReferenceTable {
  std::string name;  // upper case
  std::vector<ReferenceColumn> columns;
};

// The CREATE TABLE statements of `script`.
std::vector<ReferenceTable> reference_tables(std::string_view script);

// A declared type ("VARCHAR(255)", "DOUBLE PRECISION", "character varying(20)").
ColumnType column_type(std::string_view declared);

// Why a column of type `actual` cannot take what the statements write for
// `reference`; empty when it can. `shorter` is set when only its text limit
// is smaller (the values the ERP passes may still fit).
std::string type_fault(const ColumnType& reference, const ColumnType& actual, bool& shorter);

}  // namespace kovo
