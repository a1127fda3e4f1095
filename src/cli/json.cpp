#include "cli/json.h"

#include <algorithm>
#include <array>
#include <bit>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <unordered_set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cli/message_text.h"
#include "conversions/utf8.h"

namespace kovo::json {

Value::Value() = default;
Value::~Value() = default;
Value::Value(const Value&) = default;
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(const Value&) = default;
Value& Value::operator=(Value&&) noexcept = default;

const Value* Value::find(std::string_view key) const {
  for (const auto& member : members) {
    if (member.first == key) return &member.second;
  }
  return nullptr;
}

namespace {

std::string describe(Value::Kind kind, bool boolean, std::string_view text) {
  switch (kind) {
    case Value::Kind::Null: return "null";
    case Value::Kind::Boolean: return boolean ? "true" : "false";
    case Value::Kind::Number: return "the number " + shown_number(text);
    case Value::Kind::String: return "a text";
    case Value::Kind::Array: return "an array";
    case Value::Kind::Object: return "an object";
  }
  return "a value";
}

}  // namespace

std::string describe(const Value& value) { return describe(value.kind, value.boolean, value.text); }
std::string describe(const Scalar& value) { return describe(value.kind, value.boolean, value.text); }

ParseError::ParseError(std::int64_t line, std::int64_t column, const std::string& what)
    : std::runtime_error("line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + what),
      line_(line),
      column_(column) {}

std::size_t TextInput::read(char* buffer, std::size_t size) {
  const std::size_t count = std::min(size, text_.size() - pos_);
  std::memcpy(buffer, text_.data() + pos_, count);
  pos_ += count;
  return count;
}

std::size_t FileInput::read(char* buffer, std::size_t size) {
  const std::size_t count = std::fread(buffer, 1, size, file_);
  if (count < size && std::ferror(file_)) {
    throw std::runtime_error("cannot read " + name_ + ": " + std::strerror(errno));
  }
  return count;
}

void FileInput::rewind() {
  if (std::fseek(file_, 0, SEEK_SET) != 0) {
    throw std::runtime_error("cannot read " + name_ + " again from its start: " + std::strerror(errno));
  }
  std::clearerr(file_);
}

namespace {

// Objects with more members than this keep their keys in a hash set for
// the duplicate check; smaller ones are searched in place.
constexpr std::size_t kScannedMembers = 16;

constexpr std::size_t kChunk = 64 * 1024;

std::string shown(char c) {
  if (c == '\0') return "(end of input)";
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte >= 0x7F) {
    static const char hex[] = "0123456789ABCDEF";
    return std::string("0x") + hex[byte >> 4] + hex[byte & 0xF];
  }
  return std::string("'") + c + "'";
}

std::string hex_of(char32_t cp) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (int shift = 12; shift >= 0; shift -= 4) out += hex[(cp >> shift) & 0xF];
  return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The bytes of a JSON string that stand for themselves: not the closing
// quote, an escape, a control character or part of a UTF-8 sequence to
// check. A table: one load a byte in the loop over a text.
constexpr auto kPlain = [] {
  std::array<bool, 256> plain{};
  for (int byte = 0x20; byte < 0x80; ++byte) plain[static_cast<std::size_t>(byte)] = byte != '"' && byte != '\\';
  return plain;
}();

// Where the run of plain bytes that starts at `from` ends. With SSE2,
// sixteen bytes at a time: compared as signed bytes, those of 0x80 and up
// are below 0x20 too, so one comparison finds controls and UTF-8 alike.
std::size_t plain_run_end(const char* bytes, std::size_t from, std::size_t end) {
  std::size_t at = from;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(0x20);
  while (end - at >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)),
                                      _mm_cmplt_epi8(chunk, space));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(stop));
    if (mask != 0) return at + static_cast<std::size_t>(std::countr_zero(mask));
    at += 16;
  }
#endif
  while (at < end && kPlain[static_cast<unsigned char>(bytes[at])]) ++at;
  return at;
}

}  // namespace

KeySet::KeySet() = default;
KeySet::~KeySet() = default;

void KeySet::clear() {
  count_ = 0;
  // A huge object's room is not kept for the small ones that follow.
  if (slots_.size() > kKeptSlots) {
    std::vector<std::uint32_t>().swap(slots_);
    keys_.clear();
    keys_.shrink_to_fit();
  }
}

bool KeySet::insert(std::string_view key) {
  if (count_ < kScannedMembers) {
    for (std::size_t i = 0; i < count_; ++i) {
      if (keys_[i] == key) return false;
    }
  } else {
    // The table is built afresh once an object passes kScannedMembers
    // keys, so it never needs emptying between objects.
    if (count_ == kScannedMembers || 2 * (count_ + 1) > slots_.size()) rehash();
    std::uint32_t* slot = find(key);
    if (*slot != kEmpty) return false;
    *slot = static_cast<std::uint32_t>(count_);
  }
  if (count_ < keys_.size()) {
    keys_[count_].assign(key);
  } else {
    keys_.emplace_back(key);
  }
  ++count_;
  return true;
}

std::size_t KeySet::hash(std::string_view key) {
  std::uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (const char c : key) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return static_cast<std::size_t>(h ^ (h >> 29));
}

std::uint32_t* KeySet::find(std::string_view key) {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash(key) & mask;; i = (i + 1) & mask) {
    if (slots_[i] == kEmpty || keys_[slots_[i]] == key) return &slots_[i];
  }
}

void KeySet::rehash() {
  std::size_t size = 64;
  while (size < 4 * (count_ + 1)) size *= 2;
  slots_.assign(size, kEmpty);
  for (std::size_t i = 0; i < count_; ++i) *find(keys_[i]) = static_cast<std::uint32_t>(i);
}

class Reader::Impl {
 public:
  explicit Impl(Input& input) : in_(input), key_sets_(kMaxDepth + 2) {
    if (fill(3) && window(3) == "\xEF\xBB\xBF") {
      pos_ = 3;
      line_start_ = 3;
    }
  }

  [[noreturn]] void fail(const std::string& what) const { throw ParseError(line_, column(), what); }
  std::int64_t line() const { return line_; }
  std::int64_t column() const { return offset() - line_start_ + 1; }

  char peek() {
    if (pos_ >= buf_.size() && !fill(1)) return '\0';
    return buf_[pos_];
  }
  bool at_end() { return pos_ >= buf_.size() && !fill(1); }
  void take() {
    if (!at_end()) ++pos_;
  }

  void skip_space() {
    for (;;) {
      if (pos_ >= buf_.size() && !fill(1)) return;
      const char c = buf_[pos_];
      if (static_cast<unsigned char>(c) > ' ') return;  // most often
      if (c == '\n') {
        ++pos_;
        ++line_;
        line_start_ = offset();
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
      } else {
        return;
      }
    }
  }

  Value parse_value(int depth) {
    Value value;
    parse_value_into(value, depth);
    return value;
  }

  // `value` is made over: its text's room is reused, and what it held of
  // a container before is dropped.
  void parse_value_into(Value& value, int depth) {
    value.line = line_;
    value.column = column();
    value.boolean = false;
    value.text.clear();
    if (!value.items.empty()) value.items.clear();
    if (!value.members.empty()) value.members.clear();
    switch (peek()) {
      case '{':
        value.kind = Value::Kind::Object;
        parse_object(value, depth + 1);
        break;
      case '[':
        value.kind = Value::Kind::Array;
        parse_array(value, depth + 1);
        break;
      case '"':
        value.kind = Value::Kind::String;
        read_string(value.text);
        break;
      case 't':
        expect_word("true");
        value.kind = Value::Kind::Boolean;
        value.boolean = true;
        break;
      case 'f':
        expect_word("false");
        value.kind = Value::Kind::Boolean;
        break;
      case 'n':
        expect_word("null");
        value.kind = Value::Kind::Null;
        break;
      default:
        if (peek() == '-' || is_digit(peek())) {
          value.kind = Value::Kind::Number;
          read_number(value.text);
        } else {
          fail("expected a value, found " + shown(peek()));
        }
    }
  }

  // Checks one value exactly as parse_value() would, keeping nothing of a
  // container but the keys of the objects open around the reader.
  void skip_value(int depth) {
    switch (peek()) {
      case '{': skip_object(depth + 1); break;
      case '[': skip_array(depth + 1); break;
      case '"':
        scratch_.clear();
        read_string(scratch_);
        break;
      case 't': expect_word("true"); break;
      case 'f': expect_word("false"); break;
      case 'n': expect_word("null"); break;
      default:
        if (peek() == '-' || is_digit(peek())) {
          read_number(nullptr);
        } else {
          fail("expected a value, found " + shown(peek()));
        }
    }
  }

  std::int64_t offset() const { return consumed_ + static_cast<std::int64_t>(pos_); }

  std::string parse_string() {
    std::string out;
    read_string(out);
    return out;
  }

  // Appends the text of the string at the reader to `out`.
  void read_string(std::string& out) {
    ++pos_;  // opening quote
    for (;;) {
      if (at_end()) fail("unterminated text");
      // A run of bytes that stand for themselves is taken whole, and with
      // it the closing quote when it follows, as it mostly does.
      const std::size_t run = plain_run_end(buf_.data(), pos_, buf_.size());
      if (run > pos_) {
        out.append(buf_.data() + pos_, run - pos_);
        pos_ = run;
        if (pos_ < buf_.size() && buf_[pos_] == '"') {
          ++pos_;
          return;
        }
        continue;
      }
      const char c = buf_[pos_];
      const auto byte = static_cast<unsigned char>(c);
      if (c == '"') {
        ++pos_;
        return;
      }
      if (byte < 0x20) fail("control character " + shown(c) + " inside a text (write it as an escape)");
      if (byte >= 0x80) {
        copy_utf8(out);
        continue;
      }
      ++pos_;  // the backslash
      const char e = peek();
      ++pos_;
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': append_utf8(out, escaped_code_point()); break;
        default:
          --pos_;
          fail("unknown escape \\" + std::string(1, e == '\0' ? ' ' : e));
      }
    }
  }

  // The text of the string at the reader. A text written whole in the
  // buffer with plain bytes only is viewed there (`plain` set); any other
  // is decoded into `room`. Either holds until the buffer is next filled.
  std::string_view read_string_view(std::string& room, bool& plain) {
    const std::size_t start = pos_ + 1;
    const std::size_t run = plain_run_end(buf_.data(), start, buf_.size());
    if (run < buf_.size() && buf_[run] == '"') {
      pos_ = run + 1;
      plain = true;
      return std::string_view(buf_).substr(start, run - start);
    }
    plain = false;
    room.clear();
    read_string(room);
    return room;
  }

  // The number at the reader, as written. One that ends inside the buffer
  // is viewed there; any other (and any malformed one, so that it fails
  // as read_number() fails) is read into scratch_.
  std::string_view read_number_view() {
    const char* const begin = buf_.data() + pos_;
    const char* const end = buf_.data() + buf_.size();
    const char* p = begin;
    const auto digits = [&] {
      while (p < end && is_digit(*p)) ++p;
    };
    bool whole = true;
    if (p < end && *p == '-') ++p;
    if (p < end && *p == '0') {
      ++p;
      whole = p < end && !is_digit(*p);
    } else if (p < end && is_digit(*p)) {
      digits();
    } else {
      whole = false;
    }
    if (whole && p < end && *p == '.') {
      ++p;
      whole = p < end && is_digit(*p);
      digits();
    }
    if (whole && p < end && (*p == 'e' || *p == 'E')) {
      ++p;
      if (p < end && (*p == '+' || *p == '-')) ++p;
      whole = p < end && is_digit(*p);
      digits();
    }
    if (whole && p < end) {
      pos_ += static_cast<std::size_t>(p - begin);
      return std::string_view(begin, static_cast<std::size_t>(p - begin));
    }
    scratch_.clear();
    read_number(&scratch_);
    return scratch_;
  }

  // A skipped text, a number or text that could not be viewed in place,
  // and such a key: their room reused.
  std::string scratch_;
  std::string key_room_;

 private:

  std::string_view window(std::size_t count) const {
    return std::string_view(buf_).substr(pos_, count);
  }

  // Makes `count` bytes from the position available when the input still
  // has them; false when it ends first.
  bool fill(std::size_t count) {
    while (buf_.size() - pos_ < count) {
      if (eof_) return false;
      if (pos_ > 0) {
        buf_.erase(0, pos_);
        consumed_ += static_cast<std::int64_t>(pos_);
        pos_ = 0;
      }
      const std::size_t had = buf_.size();
      buf_.resize(had + kChunk);
      const std::size_t got = in_.read(buf_.data() + had, kChunk);
      buf_.resize(had + got);
      if (got == 0) eof_ = true;
    }
    return true;
  }

  void expect_word(std::string_view word) {
    fill(word.size());
    if (window(word.size()) != word) fail("unexpected character " + shown(peek()));
    pos_ += word.size();
  }

  void enter(int depth) const {
    if (depth > kMaxDepth) fail("nesting deeper than " + std::to_string(kMaxDepth) + " levels");
  }

  void parse_object(Value& object, int depth) {
    enter(depth);
    ++pos_;  // {
    skip_space();
    if (peek() == '}') {
      ++pos_;
      return;
    }
    std::unordered_set<std::string> keys;
    for (;;) {
      skip_space();
      if (peek() != '"') fail("expected a key in double quotes, found " + shown(peek()));
      const std::int64_t key_line = line_;
      const std::int64_t key_column = column();
      std::string key = parse_string();
      if (is_duplicate(object, keys, key)) {
        throw ParseError(key_line, key_column, "duplicate key " + shown_text(key));
      }
      skip_space();
      if (peek() != ':') fail("expected ':' after the key, found " + shown(peek()));
      ++pos_;
      skip_space();
      Value member = parse_value(depth);
      object.members.emplace_back(std::move(key), std::move(member));
      skip_space();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == '}') {
        ++pos_;
        return;
      }
      fail("expected ',' or '}' in an object, found " + shown(peek()));
    }
  }

  void skip_object(int depth) {
    enter(depth);
    ++pos_;  // {
    skip_space();
    if (peek() == '}') {
      ++pos_;
      return;
    }
    KeySet& keys = key_sets_[static_cast<std::size_t>(depth)];
    keys.clear();
    for (;;) {
      skip_space();
      if (peek() != '"') fail("expected a key in double quotes, found " + shown(peek()));
      const std::int64_t key_line = line_;
      const std::int64_t key_column = column();
      scratch_.clear();
      read_string(scratch_);
      if (!keys.insert(scratch_)) throw ParseError(key_line, key_column, "duplicate key " + shown_text(scratch_));
      skip_space();
      if (peek() != ':') fail("expected ':' after the key, found " + shown(peek()));
      ++pos_;
      skip_space();
      skip_value(depth);
      skip_space();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == '}') {
        ++pos_;
        return;
      }
      fail("expected ',' or '}' in an object, found " + shown(peek()));
    }
  }

  void skip_array(int depth) {
    enter(depth);
    ++pos_;  // [
    skip_space();
    if (peek() == ']') {
      ++pos_;
      return;
    }
    for (;;) {
      skip_space();
      skip_value(depth);
      skip_space();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == ']') {
        ++pos_;
        return;
      }
      fail("expected ',' or ']' in an array, found " + shown(peek()));
    }
  }

  // Small objects are searched; past kScannedMembers every key also goes
  // into `keys`, so that a huge object costs linear time, not quadratic.
  static bool is_duplicate(const Value& object, std::unordered_set<std::string>& keys, const std::string& key) {
    if (object.members.size() < kScannedMembers) return object.find(key) != nullptr;
    if (keys.empty()) {
      for (const auto& member : object.members) keys.insert(member.first);
    }
    return !keys.insert(key).second;
  }

  void parse_array(Value& array, int depth) {
    enter(depth);
    ++pos_;  // [
    skip_space();
    if (peek() == ']') {
      ++pos_;
      return;
    }
    for (;;) {
      skip_space();
      array.items.push_back(parse_value(depth));
      skip_space();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == ']') {
        ++pos_;
        return;
      }
      fail("expected ',' or ']' in an array, found " + shown(peek()));
    }
  }

  // Appends the number at the reader, as written, to `out`.
  void read_number(std::string& out) { read_number(&out); }

  // Checks the number at the reader, appending it to `out` unless null.
  void read_number(std::string* out) {
    const auto take = [&] {
      if (out != nullptr) *out += buf_[pos_];
      ++pos_;
    };
    // A run of digits taken whole, as far as the buffer holds it.
    const auto digits = [&] {
      while (is_digit(peek())) {
        std::size_t end = pos_;
        while (end < buf_.size() && is_digit(buf_[end])) ++end;
        if (out != nullptr) out->append(buf_, pos_, end - pos_);
        pos_ = end;
      }
    };
    if (peek() == '-') take();
    if (peek() == '0') {
      take();
      if (is_digit(peek())) fail("a number may not start with 0 followed by digits");
    } else if (is_digit(peek())) {
      digits();
    } else {
      fail("expected a digit, found " + shown(peek()));
    }
    if (peek() == '.') {
      take();
      if (!is_digit(peek())) fail("expected a digit after the decimal point, found " + shown(peek()));
      digits();
    }
    if (peek() == 'e' || peek() == 'E') {
      take();
      if (peek() == '+' || peek() == '-') take();
      if (!is_digit(peek())) fail("expected a digit in the exponent, found " + shown(peek()));
      digits();
    }
  }

  unsigned hex4() {
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = peek();
      unsigned digit = 0;
      if (c >= '0' && c <= '9') {
        digit = static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<unsigned>(c - 'A' + 10);
      } else {
        fail("expected four hexadecimal digits after \\u, found " + shown(c));
      }
      value = value * 16 + digit;
      ++pos_;
    }
    return value;
  }

  char32_t escaped_code_point() {
    char32_t cp = hex4();
    if (cp >= 0xDC00 && cp <= 0xDFFF) fail("lone low surrogate \\u" + hex_of(cp));
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      fill(2);
      if (window(2) != "\\u") fail("high surrogate \\u" + hex_of(cp) + " without its low half");
      pos_ += 2;
      const char32_t low = hex4();
      if (low < 0xDC00 || low > 0xDFFF) fail("high surrogate \\u" + hex_of(cp) + " without its low half");
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    return cp;
  }

  // Copies one raw UTF-8 character, refusing malformed, overlong and
  // surrogate encodings.
  void copy_utf8(std::string& out) {
    fill(4);
    const std::string_view rest = window(4);
    const Utf8Char c = decode_utf8(rest, 0);
    switch (c.fault) {
      case Utf8Char::Fault::none: break;
      case Utf8Char::Fault::bad_lead: fail("invalid UTF-8 byte " + shown(rest[0]));
      case Utf8Char::Fault::truncated: fail("truncated UTF-8 character");
      case Utf8Char::Fault::bad_sequence: fail("invalid UTF-8 sequence");
    }
    out.append(rest.substr(0, c.length));
    pos_ += c.length;
  }

  Input& in_;
  std::string buf_;
  std::size_t pos_ = 0;          // in buf_
  std::int64_t consumed_ = 0;    // bytes dropped from the front of buf_
  bool eof_ = false;
  std::int64_t line_ = 1;
  std::int64_t line_start_ = 0;  // offset of the current line's first byte
  std::vector<KeySet> key_sets_;  // one per depth: enter() bounds it
};

Reader::Reader(Input& input) : impl_(std::make_unique<Impl>(input)) {}
Reader::~Reader() = default;

char Reader::next_token() {
  impl_->skip_space();
  return impl_->peek();
}

void Reader::take() { impl_->take(); }

Value Reader::value() {
  impl_->skip_space();
  return impl_->parse_value(0);
}

void Reader::skip_value() { skip_value(0); }

void Reader::skip_value(int depth) {
  impl_->skip_space();
  impl_->skip_value(depth);
}

std::int64_t Reader::offset() const { return impl_->offset(); }

std::string Reader::key() {
  std::string out;
  key(out);
  return out;
}

void Reader::key(std::string& out) {
  if (next_token() != '"') fail("expected a key in double quotes, found " + shown(impl_->peek()));
  out.clear();
  impl_->read_string(out);
}

void Reader::value(Value& out) {
  impl_->skip_space();
  impl_->parse_value_into(out, 0);
}

void Reader::scalar(Scalar& out, int depth) {
  Impl& in = *impl_;
  in.skip_space();
  out.boolean = false;
  out.plain = false;
  out.text = {};
  const char c = in.peek();
  switch (c) {
    case '"':
      out.kind = Value::Kind::String;
      out.text = in.read_string_view(in.scratch_, out.plain);
      return;
    case '[':
    case '{':
      out.kind = c == '[' ? Value::Kind::Array : Value::Kind::Object;
      in.skip_value(depth);
      return;
    case 't':
    case 'f':
    case 'n': {
      // Read as value() reads them, for the same messages.
      Value word;
      in.parse_value_into(word, 0);
      out.kind = word.kind;
      out.boolean = word.boolean;
      return;
    }
    default:
      if (c == '-' || is_digit(c)) {
        out.kind = Value::Kind::Number;
        out.text = in.read_number_view();
        return;
      }
      in.fail("expected a value, found " + shown(c));
  }
}

bool Reader::next_member(bool first, std::string_view& key, std::int64_t& line, std::int64_t& column) {
  Impl& in = *impl_;
  in.skip_space();
  char c = in.peek();
  if (c == '}') {
    in.take();
    return false;
  }
  if (!first) {
    if (c != ',') in.fail("expected ',' or '}' in an object, found " + shown(c));
    in.take();
    in.skip_space();
    c = in.peek();
  }
  line = in.line();
  column = in.column();
  if (c != '"') in.fail("expected a key in double quotes, found " + shown(c));
  bool plain = false;
  key = in.read_string_view(in.key_room_, plain);
  return true;
}

void Reader::take_colon() {
  Impl& in = *impl_;
  in.skip_space();
  if (in.peek() != ':') in.fail("expected ':' after the key, found " + shown(in.peek()));
  in.take();
}

void Reader::expect_end() {
  if (next_token() != '\0' || !impl_->at_end()) fail("unexpected text after the end of the document");
}

std::int64_t Reader::line() const { return impl_->line(); }
std::int64_t Reader::column() const { return impl_->column(); }
void Reader::fail(const std::string& what) const { impl_->fail(what); }
std::string Reader::shown_next() { return shown(impl_->peek()); }

Value parse(std::string_view input) {
  TextInput text(input);
  Reader reader(text);
  reader.next_token();
  Value value = reader.value();
  reader.expect_end();
  return value;
}

}  // namespace kovo::json
