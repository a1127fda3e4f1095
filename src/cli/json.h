// A small, strict JSON reader (RFC 8259) for the tool's document files.
// Texts come back as UTF-8, numbers as the literal text they were written
// with, so that the reader of a value decides how to take a number.
//
// The reader pulls its bytes from an Input a buffer at a time, so that a
// file of documents can be read one document at a time whatever its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kovo::json {

struct Value {
  enum class Kind { Null, Boolean, Number, String, Array, Object };

  Kind kind = Kind::Null;
  bool boolean = false;
  // String: the decoded UTF-8 text. Number: the number as written.
  std::string text;
  std::vector<Value> items;                             // Array
  std::vector<std::pair<std::string, Value>> members;  // Object, in file order
  std::int64_t line = 0;  // where the value starts, from 1
  std::int64_t column = 0;

  // Defined where Value is complete: clang before 16 otherwise instantiates
  // the destructor of `members` while Value is still incomplete.
  Value();
  ~Value();
  Value(const Value&);
  Value(Value&&) noexcept;
  Value& operator=(const Value&);
  Value& operator=(Value&&) noexcept;

  // The member named `key`, or null when there is none.
  const Value* find(std::string_view key) const;
};

// A scalar as read in place (Reader::scalar): no container is built.
struct Scalar {
  Value::Kind kind = Value::Kind::Null;
  bool boolean = false;
  // A text of printable ASCII bytes only, written without escapes: its
  // UTF-8 is its Windows-1252 too.
  bool plain = false;
  // String: the decoded UTF-8 text. Number: the number as written.
  std::string_view text;
};

// "a text", "a number", "true", ... for error messages.
std::string describe(const Value& value);
std::string describe(const Scalar& value);

class ParseError : public std::runtime_error {
 public:
  ParseError(std::int64_t line, std::int64_t column, const std::string& what);
  std::int64_t line() const { return line_; }
  std::int64_t column() const { return column_; }

 private:
  std::int64_t line_;
  std::int64_t column_;
};

// Nesting deeper than this is refused rather than risking the stack.
inline constexpr int kMaxDepth = 64;

// Where the reader's bytes come from.
class Input {
 public:
  virtual ~Input() = default;
  // Up to `size` bytes into `buffer`; 0 at the end. Throws
  // std::runtime_error when the source cannot be read.
  virtual std::size_t read(char* buffer, std::size_t size) = 0;
  // Back to the first byte, for a second reading.
  virtual void rewind() = 0;
};

// A text in memory; it must outlive the input.
class TextInput final : public Input {
 public:
  explicit TextInput(std::string_view text) : text_(text) {}
  std::size_t read(char* buffer, std::size_t size) override;
  void rewind() override { pos_ = 0; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// An open file that can be read again from its start; the caller keeps it.
// `name` is for messages.
class FileInput final : public Input {
 public:
  FileInput(std::FILE* file, std::string name) : file_(file), name_(std::move(name)) {}
  std::size_t read(char* buffer, std::size_t size) override;
  void rewind() override;

 private:
  std::FILE* file_;
  std::string name_;
};

// The keys of one object, for the duplicate check. Its room is kept from
// object to object (clear()), so checking a file allocates nothing once
// the first documents have been read. Small objects are searched in
// place; larger ones through a hash table of indices, so that a huge
// object costs linear time, not quadratic.
class KeySet {
 public:
  KeySet();
  ~KeySet();
  // Starts a new object.
  void clear();
  // Adds `key`; false when the object holds it already.
  bool insert(std::string_view key);

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
  static constexpr std::size_t kKeptSlots = 4096;

  static std::size_t hash(std::string_view key);
  // The slot holding `key`, or the empty one where it would go.
  std::uint32_t* find(std::string_view key);
  // Room for twice the keys held, all of them placed again.
  void rehash();

  std::vector<std::string> keys_;     // the first count_ are this object's
  std::size_t count_ = 0;
  std::vector<std::uint32_t> slots_;  // indices into keys_; empty while few
};

// Reads JSON values from an Input, tracking lines and columns.
class Reader {
 public:
  explicit Reader(Input& input);
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Skips blanks, then tells the next byte without taking it ('\0' at the
  // end of the input).
  char next_token();
  // Takes the byte next_token() told.
  void take();
  // One whole value, after blanks.
  Value value();
  // One whole value, after blanks, checked as value() checks it but not
  // kept: memory follows the nesting and the keys of the open objects.
  void skip_value();
  // The same for a value that stands `depth` containers deep, counted as
  // skip_value() counts them from the value it was called on: the nesting
  // limit holds from there.
  void skip_value(int depth);
  // A quoted key, after blanks.
  std::string key();
  // The same into `out`, whose room is reused.
  void key(std::string& out);
  // One whole value, after blanks, into `out`, whose text's room is reused
  // (a text or a number comes in without allocating once it has grown).
  void value(Value& out);
  // A value where a text, a number, a boolean or null belongs, after
  // blanks, checked as value() checks it; an array or object there is
  // checked and passed over as skip_value(depth) does, `out` then telling
  // only its kind. Its text views the reader's buffer (or, for a text
  // written with escapes or across a refill, the reader's own room): it
  // holds until the reader's next call.
  void scalar(Scalar& out, int depth);
  // Walks an object member by member after its '{' (`first` for its first
  // member): false once its '}' is taken; otherwise the next key into
  // `key`, a view that holds until the reader's next call, with the line
  // and column of its opening quote. Fails as value() would on anything
  // else. take_colon() then takes the ':' after the key.
  bool next_member(bool first, std::string_view& key, std::int64_t& line, std::int64_t& column);
  void take_colon();
  // Bytes taken from the input so far.
  std::int64_t offset() const;
  // Fails unless only blanks remain.
  void expect_end();

  // Where the reader stands, from 1.
  std::int64_t line() const;
  std::int64_t column() const;
  [[noreturn]] void fail(const std::string& what) const;
  // The next byte as messages show it: 'x', 0x0A or (end of input).
  std::string shown_next();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// Parses one JSON value filling the whole input (a leading UTF-8 byte-order
// mark is skipped). The input must be UTF-8; a duplicate key in an object,
// a lone surrogate or an invalid byte is a ParseError, as is any syntax
// error, with the line and column where it was found.
Value parse(std::string_view input);

}  // namespace kovo::json
