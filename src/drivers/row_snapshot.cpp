#include "drivers/row_snapshot.h"

#include <stdexcept>

#include "sql/column_name.h"

namespace kovo {

RowSnapshot::RowSnapshot(int columns, std::size_t bytes, bool has_row)
    : capacity_(columns < 0 ? 0 : columns),
      byte_capacity_(bytes),
      has_row_(has_row),
      columns_(inline_columns_),
      bytes_(inline_bytes_) {
  if (capacity_ > kInlineColumns) {
    more_columns_ = std::make_unique_for_overwrite<Column[]>(static_cast<std::size_t>(capacity_));
    columns_ = more_columns_.get();
  }
  if (bytes > kInlineBytes) {
    more_bytes_ = std::make_unique_for_overwrite<char[]>(bytes);
    bytes_ = more_bytes_.get();
  }
}

RowSnapshot::RowSnapshot(const std::vector<std::string>& names, const std::vector<Value>& row, bool has_row)
    : RowSnapshot(static_cast<int>(names.size()),
                  [&] {
                    std::size_t bytes = 0;
                    for (const std::string& name : names) bytes += name.size();
                    if (has_row) {
                      for (const Value& value : row) bytes += value.text.size();
                    }
                    return bytes;
                  }(),
                  has_row) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    Cell cell{};
    if (has_row && i < row.size()) {
      const Value& value = row[i];
      cell.kind = value.kind;
      cell.integer = value.integer;
      cell.real = value.real;
      cell.text = value.text.data();
      cell.text_size = value.text.size();
    }
    add(names[i], cell);
  }
}

void RowSnapshot::overflow() { throw std::logic_error("RowSnapshot: more columns or bytes than its room"); }

const RowSnapshot::Column& RowSnapshot::at(int index) const {
  if (index < 0 || index >= count_) throw std::out_of_range("RowSnapshot: no column " + std::to_string(index));
  return columns_[index];
}

int RowSnapshot::find_column(std::string_view wanted) const {
  for (int i = 0; i < count_; ++i) {
    if (same_column_name(name(columns_[i]), wanted)) return i;
  }
  return -1;
}

Value RowSnapshot::column_value(int index) const {
  if (!has_row_) return Value::null();
  const Column& column = at(index);
  Value value;
  value.kind = column.kind;
  switch (column.kind) {
    case Value::Kind::Integer:
      value.integer = column.integer;
      break;
    case Value::Kind::Float:
      value.real = column.real;
      break;
    case Value::Kind::Text:
      value.text.assign(bytes_ + column.text_at, column.text_size);
      break;
    case Value::Kind::Null:
      break;
  }
  return value;
}

}  // namespace kovo
