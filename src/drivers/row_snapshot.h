// A result reduced to what the library ever reads of it: the column names
// and the first row, copied out when the query runs. The engine's statement
// is finished at once, so an open result holds no lock, no cursor and no
// reference to its connection: it cannot block a commit, survives a
// rollback or a close, and any number may stay open beside other statements.
//
// A lookup runs once per item of every document: the snapshot keeps its
// columns and their names' and texts' bytes in room of its own, so that a
// result of a few short columns is one allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sql/connection.h"

namespace kovo {

class RowSnapshot final : public Cursor {
 public:
  // A column's value as a driver reads it; a text's bytes are copied in.
  // Cell{} is a null.
  struct Cell {
    Value::Kind kind;
    std::int64_t integer;
    double real;
    const char* text;  // text_size bytes, for a text
    std::size_t text_size;
  };

  // Room for `columns` columns whose names and texts take `bytes` bytes in
  // all; add() then fills them in order. Without a row, values are ignored.
  RowSnapshot(int columns, std::size_t bytes, bool has_row);
  RowSnapshot(const std::vector<std::string>& names, const std::vector<Value>& row, bool has_row);
  RowSnapshot(const RowSnapshot&) = delete;
  RowSnapshot& operator=(const RowSnapshot&) = delete;

  // Adds the next column; at most `columns` of them, within `bytes`.
  // Inline: a driver adds every column of every lookup.
  void add(std::string_view name, const Cell& value) {
    if (count_ >= capacity_) overflow();
    Column& column = columns_[count_++];
    column.name_size = name.size();
    column.name_at = copy_in(name.data(), name.size());
    column.kind = has_row_ ? value.kind : Value::Kind::Null;
    column.integer = value.integer;
    column.real = value.real;
    const bool text = column.kind == Value::Kind::Text;
    column.text_size = text ? value.text_size : 0;
    column.text_at = text ? copy_in(value.text, column.text_size) : 0;
  }

  bool has_row() const override { return has_row_; }
  int column_count() const override { return count_; }
  std::string column_name(int index) const override { return std::string(name(at(index))); }
  int find_column(std::string_view name) const override;
  // Null for every column of a result without rows.
  Value column_value(int index) const override;

 private:
  struct Column {
    std::size_t name_at;
    std::size_t name_size;
    std::size_t text_at;
    std::size_t text_size;
    std::int64_t integer;
    double real;
    Value::Kind kind;
  };
  static constexpr int kInlineColumns = 4;
  static constexpr std::size_t kInlineBytes = 128;

  const Column& at(int index) const;
  // A driver that adds more than it asked room for: refused, never written
  // past the room.
  [[noreturn]] static void overflow();
  std::string_view name(const Column& column) const { return {bytes_ + column.name_at, column.name_size}; }
  std::size_t copy_in(const char* bytes, std::size_t size) {
    if (size > byte_capacity_ - used_) overflow();
    const std::size_t at = used_;
    if (size != 0) std::memcpy(bytes_ + at, bytes, size);
    used_ += size;
    return at;
  }

  int count_ = 0;
  int capacity_;
  std::size_t used_ = 0;
  std::size_t byte_capacity_;
  bool has_row_;
  Column* columns_;
  char* bytes_;
  std::unique_ptr<Column[]> more_columns_;  // when the inline room is too small
  std::unique_ptr<char[]> more_bytes_;
  Column inline_columns_[kInlineColumns];
  char inline_bytes_[kInlineBytes];
};

}  // namespace kovo
