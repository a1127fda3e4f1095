#include "cli/documents.h"

#include <charconv>
#include <algorithm>
#include <bitset>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <system_error>
#include <variant>

#include "cli/message_text.h"
#include "conversions/day_count.h"
#include "conversions/windows1252.h"

namespace kovo {
namespace {

enum class Kind { INT, TEXT, AMOUNT, DATE };

template <typename Args>
struct Field {
  std::string_view name;
  Kind kind;
  std::variant<std::int32_t Args::*, std::string_view Args::*, double Args::*> member;
};

#define KOVO_NOTAS_FIELD(kind, name) Field<NotasArgs>{#name, Kind::kind, &NotasArgs::name},
#define KOVO_ITEM_FIELD(kind, name) Field<ItensNotasArgs>{#name, Kind::kind, &ItensNotasArgs::name},
#define KOVO_PARCELA_FIELD(kind, name) Field<ContasNotasArgs>{#name, Kind::kind, &ContasNotasArgs::name},
#define KOVO_CUPOM_FIELD(kind, name) Field<CupomArgs>{#name, Kind::kind, &CupomArgs::name},

const Field<NotasArgs> kNotasFields[] = {KOVO_NOTAS_ARGS(KOVO_NOTAS_FIELD)};
const Field<ItensNotasArgs> kItemFields[] = {KOVO_ITENSNOTAS_ARGS(KOVO_ITEM_FIELD)};
const Field<ContasNotasArgs> kParcelaFields[] = {KOVO_CONTASNOTAS_ARGS(KOVO_PARCELA_FIELD)};
const Field<CupomArgs> kCupomFields[] = {KOVO_CUPOM_ARGS(KOVO_CUPOM_FIELD)};

#undef KOVO_NOTAS_FIELD
#undef KOVO_ITEM_FIELD
#undef KOVO_PARCELA_FIELD
#undef KOVO_CUPOM_FIELD

// The header's lists, in the order their numbers follow the header's fields.
constexpr std::string_view kListKeys[] = {"itens", "parcelas", "cupons"};

bool is_list_key(std::string_view key) {
  return std::find(std::begin(kListKeys), std::end(kListKeys), key) != std::end(kListKeys);
}

// The number of the field named `key` (-1 for none), searched from `hint`
// on: files usually list the keys in the arguments' order, so it is most
// often the field after the last one found. `hint` moves past it.
template <typename Args, std::size_t N>
[[gnu::noinline]] int search_field(std::string_view key, const Field<Args> (&fields)[N], std::size_t& hint) {
  for (std::size_t i = 0; i < N; ++i) {
    if (fields[i].name == key) {
      hint = i + 1;
      return static_cast<int>(i);
    }
  }
  return -1;
}

// The hint's check, the common case, inline where a key is read.
template <typename Args, std::size_t N>
inline int field_index(std::string_view key, const Field<Args> (&fields)[N], std::size_t& hint) {
  if (hint < N && fields[hint].name == key) return static_cast<int>(hint++);
  return search_field(key, fields, hint);
}

// More than the fields of any struct, the header's lists included.
constexpr std::size_t kMaxKnownKeys = 128;
static_assert(std::size(kNotasFields) + 3 <= kMaxKnownKeys && std::size(kItemFields) <= kMaxKnownKeys);

// The invoice id of items, instalments and coupon links comes from the
// header just registered, never from the file.
constexpr std::string_view kLinkedId = "idnota";

// The number of a struct's idnota field (-1 for none), found once.
template <typename Args, std::size_t N>
int linked_id_index(const Field<Args> (&fields)[N]) {
  static const int index = [&] {
    for (std::size_t i = 0; i < N; ++i) {
      if (fields[i].name == kLinkedId) return static_cast<int>(i);
    }
    return -1;
  }();
  return index;
}

using json::Value;

using Part = DocumentSink::Part;

// A document's values checked and converted, each handed to the sink.
class Converter {
 public:
  Converter(DocumentSink& sink, std::int64_t position, std::int64_t line)
      : sink_(sink), position_(position), line_(line) {}

  // `where` is empty for the document itself, else "key \"x\"" or
  // "item 2, key \"x\"".
  [[noreturn]] void fail(const std::string& where, const std::string& what) const {
    throw DocumentError(position_, line_, where.empty() ? what : where + ": " + what);
  }

  // `nested` marks the objects inside a document: they take no idnota.
  template <typename Args, std::size_t N>
  void read_object(const Value& object, Part part, const Field<Args> (&fields)[N], const std::string& where,
                   bool nested) {
    if (object.kind != Value::Kind::Object) fail(where, "expects an object, got " + json::describe(object));
    std::size_t hint = 0;
    for (const auto& [key, value] : object.members) {
      if (!nested && is_list_key(key)) continue;
      const json::Scalar scalar{value.kind, value.boolean, false, value.text};
      read_field(part, key, field_index(key, fields, hint), scalar, fields, where, nested);
    }
  }

  // The value of the field numbered `index` (-1: none is named `key`).
  // `nested` marks the objects inside a document: they take no idnota.
  template <typename Args, std::size_t N>
  void read_field(Part part, std::string_view key, int index, const json::Scalar& value,
                  const Field<Args> (&fields)[N], const std::string& where, bool nested) {
    const Where at{where, key};
    if (index < 0 || (nested && index == linked_id_index(fields))) fail(at.text(), "unknown key");
    if (value.kind == Value::Kind::Null) return;
    switch (fields[index].kind) {
      case Kind::INT: sink_.value(part, index, integer(value, at)); return;
      case Kind::TEXT: sink_.value(part, index, text(value, at)); return;
      case Kind::AMOUNT:
      case Kind::DATE: sink_.value(part, index, number(fields[index].kind, value, at)); return;
    }
  }

  void read_list(const Value* list, std::string_view key, const std::string& noun,
                 const auto& body) {
    if (list == nullptr || list->kind == Value::Kind::Null) return;
    if (list->kind != Value::Kind::Array) {
      fail("key \"" + std::string(key) + "\"", "expects an array of objects, got " + json::describe(*list));
    }
    int index = 0;
    for (const Value& element : list->items) body(element, noun + " " + std::to_string(++index));
  }

 private:
  // Where a value stands, for a message: "key \"x\"" or "item 2, key
  // \"x\"". Composed only when something is wrong.
  struct Where {
    const std::string& where;
    std::string_view key;
    std::string text() const { return (where.empty() ? "" : where + ", ") + "key " + shown_text(key); }
  };

  [[noreturn]] void fail(const Where& at, const std::string& what) const { fail(at.text(), what); }

  std::int32_t integer(const json::Scalar& value, const Where& at) const {
    if (value.kind != Value::Kind::Number) fail(at, "expects an integer, got " + json::describe(value));
    const std::string_view t = value.text;
    if (t.find_first_of(".eE") != std::string_view::npos) fail(at, "expects an integer, got " + shown_number(t));
    std::int32_t parsed = 0;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), parsed);
    if (error == std::errc::result_out_of_range) {
      fail(at, "integer " + shown_number(t) + " out of the 32-bit range (-2147483648 to 2147483647)");
    }
    if (error != std::errc{} || end != t.data() + t.size()) fail(at, "expects an integer, got " + shown_number(t));
    return parsed;
  }

  // The Windows-1252 of a text; it holds until the next one.
  std::string_view text(const json::Scalar& value, const Where& at) {
    if (value.kind != Value::Kind::String) fail(at, "expects a text, got " + json::describe(value));
    // Printable ASCII is its own Windows-1252.
    if (value.plain) return value.text;
    converted_.clear();
    if (const auto bad = utf8_to_windows1252(value.text, converted_)) {
      fail(at, "character " + code_point_name(*bad) + " cannot be written in Windows-1252");
    }
    if (converted_.find('\0') != std::string::npos) fail(at, "a text may not hold the character U+0000");
    return converted_;
  }

  double number(Kind kind, const json::Scalar& value, const Where& at) const {
    if (kind == Kind::DATE && value.kind == Value::Kind::String) {
      auto parsed = parse_iso_datetime(value.text);
      if (auto* why = std::get_if<std::string>(&parsed)) {
        fail(at, shown_text(value.text) + " is not an ISO 8601 date or time: " + *why);
      }
      return std::get<double>(parsed);
    }
    if (value.kind != Value::Kind::Number) {
      fail(at, kind == Kind::DATE ? "expects an ISO 8601 date text or a day-count number, got " + json::describe(value)
                                  : "expects a number, got " + json::describe(value));
    }
    const std::string_view t = value.text;
    double parsed = 0.0;
    if (exact_decimal(t, parsed)) return parsed;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), parsed);
    if (error == std::errc::result_out_of_range) {
      // Too large for a double is refused; too small to be told from zero
      // is zero, the correctly rounded value.
      if (magnitude_at_least_one(t)) fail(at, "number " + shown_number(t) + " out of the range of a double");
      parsed = t.front() == '-' ? -0.0 : 0.0;
    } else if (error != std::errc{} || end != t.data() + t.size()) {
      fail(at, "expects a number, got " + shown_number(t));
    }
    return parsed;
  }

  // The double of a JSON number whose digits make an integer of at most
  // 2^53 and whose power of ten is exact in a double (10^-22 to 10^22), as
  // most amounts are: one multiplication or division of two exact values,
  // which the hardware rounds correctly, as from_chars would. False for
  // any other, left to from_chars. Only where doubles are computed in
  // double precision: x87's wider registers would round twice.
  static bool exact_decimal(std::string_view t, double& out) {
#if FLT_EVAL_METHOD == 0
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr std::uint64_t kExactLimit = std::uint64_t{1} << 53;
    const char* p = t.data();
    const char* const end = p + t.size();
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    // Nineteen digits cannot overflow the integer; more are left to
    // from_chars.
    std::uint64_t digits = 0;
    const char* const first = p;
    while (p < end && *p >= '0' && *p <= '9') digits = digits * 10 + static_cast<unsigned>(*p++ - '0');
    std::ptrdiff_t count = p - first;
    int exponent = 0;
    if (p < end && *p == '.') {
      const char* const fraction = ++p;
      while (p < end && *p >= '0' && *p <= '9') digits = digits * 10 + static_cast<unsigned>(*p++ - '0');
      count += p - fraction;
      exponent = -static_cast<int>(std::min<std::ptrdiff_t>(p - fraction, 1000));
    }
    if (count > 19) return false;
    if (p < end && (*p == 'e' || *p == 'E')) {
      ++p;
      const bool below = p < end && *p == '-';
      if (p < end && (*p == '-' || *p == '+')) ++p;
      int written = 0;
      for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        if (written > 1000) return false;
        written = written * 10 + (*p - '0');
      }
      exponent += below ? -written : written;
    }
    if (p != end || digits > kExactLimit) return false;
    if (digits == 0) {
      out = negative ? -0.0 : 0.0;
      return true;
    }
    if (exponent < -22 || exponent > 22) return false;
    const double whole = static_cast<double>(digits);
    const double value = exponent >= 0 ? whole * kPowers[exponent] : whole / kPowers[-exponent];
    out = negative ? -value : value;
    return true;
#else
    (void)t;
    (void)out;
    return false;
#endif
  }

  // Whether a JSON number that is not zero is at least 1 in magnitude:
  // its first significant digit stands at or left of the units, counting
  // the exponent. Decided on the digits, not on the exponent's sign, so
  // that a long mantissa with a negative exponent is not taken for tiny.
  static bool magnitude_at_least_one(std::string_view t) {
    if (!t.empty() && t.front() == '-') t.remove_prefix(1);
    const std::size_t e = t.find_first_of("eE");
    const std::string_view mantissa = t.substr(0, e);
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos) return false;  // zero
    // Place of the first significant digit: 0 for units, 1 for tens, -1
    // for tenths. Bounded by the text's length.
    const std::int64_t place = first < point ? static_cast<std::int64_t>(point - first - 1)
                                             : -static_cast<std::int64_t>(first - point);
    std::int64_t exponent = 0;
    if (e != std::string_view::npos) {
      std::string_view digits = t.substr(e + 1);
      const bool negative = !digits.empty() && digits.front() == '-';
      if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
      // Saturates far beyond any text's length, so the sum cannot overflow.
      constexpr std::int64_t kCap = std::int64_t{1} << 60;
      for (const char c : digits) exponent = exponent >= kCap / 10 ? kCap : exponent * 10 + (c - '0');
      if (negative) exponent = -exponent;
    }
    return place + exponent >= 0;
  }

  DocumentSink& sink_;
  std::int64_t position_;
  std::int64_t line_;
  std::string converted_;  // a text's Windows-1252, its room reused
};

// Builds a Document from what the stream hands over.
class DocumentBuilder final : public DocumentSink {
 public:
  explicit DocumentBuilder(Document& document) : doc_(document) {}

  void begin(std::int64_t position, std::int64_t line) override {
    doc_ = Document();
    doc_.position = position;
    doc_.line = line;
  }
  void begin_element(Part) override {
    item_ = {};
    parcela_ = {};
    cupom_ = {};
  }
  void end_element(Part part) override {
    switch (part) {
      case Part::item: doc_.itens.push_back(item_); return;
      case Part::parcela: doc_.parcelas.push_back(parcela_); return;
      case Part::cupom: doc_.cupons.push_back(cupom_); return;
      case Part::nota: return;
    }
  }
  void value(Part part, int field, std::int32_t number) override { set(part, field, number); }
  void value(Part part, int field, double number) override { set(part, field, number); }
  void value(Part part, int field, std::string_view text) override { set(part, field, doc_.texts.keep(text)); }

 private:
  template <typename T>
  void set(Part part, int field, T value) {
    switch (part) {
      case Part::nota: assign(kNotasFields[field], doc_.nota, value); return;
      case Part::item: assign(kItemFields[field], item_, value); return;
      case Part::parcela: assign(kParcelaFields[field], parcela_, value); return;
      case Part::cupom: assign(kCupomFields[field], cupom_, value); return;
    }
  }
  template <typename Args, typename T>
  static void assign(const Field<Args>& field, Args& args, T value) {
    args.*std::get<T Args::*>(field.member) = value;
  }

  Document& doc_;
  ItensNotasArgs item_{};
  ContasNotasArgs parcela_{};
  CupomArgs cupom_{};
};

}  // namespace

DocumentStream::DocumentStream(json::Input& input, std::int64_t max_document_bytes)
    : reader_(input), max_document_bytes_(max_document_bytes) {
  const char c = reader_.next_token();
  if (c == '[') {
    reader_.take();
    return;
  }
  if (c != '{') {
    const Value file = reader_.value();
    throw FileError("expects an array of documents or an object with a \"notas\" array, got " +
                    json::describe(file));
  }
  reader_.take();
  in_object_ = true;
  if (reader_.next_token() == '}') throw FileError("the top-level object has no \"notas\" array");
  const std::string key = reader_.key();
  if (key != "notas") throw FileError("unknown key " + shown_text(key) + " at the top level (only \"notas\")");
  if (reader_.next_token() != ':') reader_.fail("expected ':' after the key, found " + reader_.shown_next());
  reader_.take();
  if (reader_.next_token() != '[') {
    const Value notas = reader_.value();
    throw FileError("\"notas\" expects an array of documents, got " + json::describe(notas));
  }
  reader_.take();
}

bool DocumentStream::before_document() {
  if (ended_) return false;
  const char c = reader_.next_token();
  if (c == ']') {
    reader_.take();
    finish();
    return false;
  }
  if (count_ > 0) {
    if (c != ',') reader_.fail("expected ',' or ']' in an array, found " + reader_.shown_next());
    reader_.take();
  }
  reader_.next_token();
  return true;
}

bool DocumentStream::next(json::Value& document) {
  if (!before_document()) return false;
  document = reader_.value();
  ++count_;
  return true;
}

bool DocumentStream::skip() {
  if (!before_document()) return false;
  const std::int64_t line = reader_.line();
  const std::int64_t start = reader_.offset();
  reader_.skip_value();
  ++count_;
  const std::int64_t size = reader_.offset() - start;
  if (size > max_document_bytes_) refuse_oversized(line, std::to_string(size));
  return true;
}

void DocumentStream::refuse_oversized(std::int64_t line, const std::string& size) const {
  const std::string most = max_document_bytes_ >= (1 << 20) ? std::to_string(max_document_bytes_ >> 20) + " MiB"
                                                           : std::to_string(max_document_bytes_) + " bytes";
  throw FileError("document " + std::to_string(count_) + " (line " + std::to_string(line) + ") takes " + size +
                  " bytes; a document may take at most " + most + " (split its items across documents)");
}

bool DocumentStream::next(Document& document, std::int64_t position) {
  DocumentBuilder builder(document);
  return next(builder, position);
}

bool DocumentStream::next(DocumentSink& sink, std::int64_t position) {
  if (!before_document()) return false;
  const std::int64_t line = reader_.line();
  sink.begin(position, line);
  ++count_;
  const std::int64_t start = reader_.offset();
  // Checked as the document is read, so that an oversized one is refused
  // before it fills memory.
  const auto within_limit = [&] {
    if (reader_.offset() - start > max_document_bytes_) {
      refuse_oversized(line, "more than " + std::to_string(max_document_bytes_));
    }
  };
  Converter convert(sink, position, line);
  // The first fault found; the rest of the document is still read, so
  // that the next one starts where it should.
  std::optional<DocumentError> fault;
  const auto guarded = [&](auto&& body) {
    if (fault) return;
    try {
      body();
    } catch (const DocumentError& error) {
      fault = error;
    }
  };
  // A value where the document wants a text, a number or null: an array or
  // object there is an error whatever it holds, so it is checked and passed
  // over rather than built. `depth`: the containers around the value, the
  // document's own object counted, so that the nesting limit holds as when
  // the file is checked.
  const auto scalar = [&](json::Scalar& out, int depth) { reader_.scalar(out, depth); };
  // The members of the object at hand, after its '{'. `index_of` numbers
  // the keys it knows (below kMaxKnownKeys, -1 for others) and `name_of`
  // names a number; `member` reads each value given its key and number. A
  // key given twice is a syntax error like any other: known ones are found
  // by number, the others through `unknown`. The reader's view of a key
  // ends with its next call, so a known key is named by its field past
  // the colon, and an unknown one by a copy.
  std::string unknown_key;
  const auto members = [&](json::KeySet& unknown, auto&& index_of, auto&& name_of, auto&& member) {
    reader_.take();
    unknown.clear();
    std::bitset<kMaxKnownKeys> seen;
    std::int64_t key_line = 0;
    std::int64_t key_column = 0;
    std::string_view key;
    for (bool first = true; reader_.next_member(first, key, key_line, key_column); first = false) {
      const int index = index_of(key);
      const bool again = index >= 0 ? seen.test(static_cast<std::size_t>(index)) : !unknown.insert(key);
      if (again) throw json::ParseError(key_line, key_column, "duplicate key " + shown_text(key));
      if (index >= 0) {
        seen.set(static_cast<std::size_t>(index));
      } else {
        unknown_key.assign(key);
      }
      reader_.take_colon();
      member(index >= 0 ? name_of(index) : std::string_view(unknown_key), index);
      within_limit();
    }
  };
  // How deep a value stands: in the document's object, in one of its
  // lists, in an element of a list.
  constexpr int kInDocument = 1;
  constexpr int kInList = 2;
  constexpr int kInElement = 3;
  json::Scalar value;
  json::KeySet& header_keys = header_keys_;
  json::KeySet& element_keys = element_keys_;
  // An item, instalment or coupon link, member by member.
  const auto element = [&](Part part, const auto& fields, const std::string& where) {
    if (reader_.next_token() != '{') {
      scalar(value, kInList);
      guarded([&] { convert.fail(where, "expects an object, got " + json::describe(value)); });
      return;
    }
    std::size_t hint = 0;
    const auto index_of = [&](std::string_view key) { return field_index(key, fields, hint); };
    const auto name_of = [&](int index) { return fields[index].name; };
    sink.begin_element(part);
    members(element_keys, index_of, name_of, [&](std::string_view key, int index) {
      scalar(value, kInElement);
      guarded([&] { convert.read_field(part, key, index, value, fields, where, true); });
    });
    sink.end_element(part);
  };

  if (reader_.next_token() != '{') {
    scalar(value, 0);
    guarded([&] { convert.fail("", "expects an object, got " + json::describe(value)); });
    throw *fault;
  }
  const std::string no_where;
  std::size_t header_hint = 0;
  // The header's fields, then its three lists.
  constexpr int kLists = static_cast<int>(std::size(kNotasFields));
  const auto header_index = [&](std::string_view key) {
    const int index = field_index(key, kNotasFields, header_hint);
    if (index >= 0) return index;
    for (int list = 0; list < 3; ++list) {
      if (key == kListKeys[list]) return kLists + list;
    }
    return -1;
  };
  const auto header_name = [&](int index) {
    return index < kLists ? kNotasFields[index].name : kListKeys[index - kLists];
  };
  members(header_keys, header_index, header_name, [&](std::string_view key, int index) {
    if (index < kLists) {
      scalar(value, kInDocument);
      guarded([&] { convert.read_field(Part::nota, key, index, value, kNotasFields, no_where, false); });
      return;
    }
    if (reader_.next_token() != '[') {
      scalar(value, kInDocument);
      if (value.kind != Value::Kind::Null) {
        guarded([&] {
          convert.fail("key " + shown_text(key), "expects an array of objects, got " + json::describe(value));
        });
      }
      return;
    }
    reader_.take();
    const std::string noun = index == kLists ? "item" : index == kLists + 1 ? "parcela" : "cupom";
    for (int element_index = 0;; ++element_index) {
      const char e = reader_.next_token();
      if (e == ']') {
        reader_.take();
        break;
      }
      if (element_index > 0) {
        if (e != ',') reader_.fail("expected ',' or ']' in an array, found " + reader_.shown_next());
        reader_.take();
      }
      const std::string where = noun + " " + std::to_string(element_index + 1);
      if (index == kLists) {
        element(Part::item, kItemFields, where);
      } else if (index == kLists + 1) {
        element(Part::parcela, kParcelaFields, where);
      } else {
        element(Part::cupom, kCupomFields, where);
      }
    }
  });
  const std::int64_t size = reader_.offset() - start;
  if (size > max_document_bytes_) refuse_oversized(line, std::to_string(size));
  if (fault) throw *fault;
  return true;
}

void DocumentStream::finish() {
  ended_ = true;
  if (in_object_) {
    for (;;) {
      const char c = reader_.next_token();
      if (c == '}') {
        reader_.take();
        break;
      }
      if (c != ',') reader_.fail("expected ',' or '}' in an object, found " + reader_.shown_next());
      reader_.take();
      reader_.next_token();
      const std::int64_t line = reader_.line();
      const std::int64_t column = reader_.column();
      const std::string key = reader_.key();
      if (key == "notas") throw json::ParseError(line, column, "duplicate key \"notas\"");
      throw FileError("unknown key " + shown_text(key) + " at the top level (only \"notas\")");
    }
  }
  reader_.expect_end();
}

Document read_document(const json::Value& value, std::int64_t position) {
  Document doc;
  DocumentBuilder builder(doc);
  builder.begin(position, value.line);
  Converter reader(builder, position, value.line);

  reader.read_object(value, Part::nota, kNotasFields, "", false);
  const auto element = [&](Part part, const auto& fields, const Value& object, const std::string& where) {
    builder.begin_element(part);
    reader.read_object(object, part, fields, where, true);
    builder.end_element(part);
  };
  reader.read_list(value.find("itens"), "itens", "item", [&](const Value& object, const std::string& where) {
    element(Part::item, kItemFields, object, where);
  });
  reader.read_list(value.find("parcelas"), "parcelas", "parcela", [&](const Value& object, const std::string& where) {
    element(Part::parcela, kParcelaFields, object, where);
  });
  reader.read_list(value.find("cupons"), "cupons", "cupom", [&](const Value& object, const std::string& where) {
    element(Part::cupom, kCupomFields, object, where);
  });
  return doc;
}

std::string to_windows1252(std::string_view utf8) {
  std::string out;
  if (const auto bad = utf8_to_windows1252(utf8, out)) {
    throw std::invalid_argument("character " + code_point_name(*bad) + " cannot be written in Windows-1252");
  }
  return out;
}

}  // namespace kovo
