// The compact form in which the tool keeps argument structs between a
// file's reading and its registration: only the values a struct sets, each
// its field's number (1 byte, in the order of kovolink_args.h) and value
// (4 bytes for an integer, 8 for an amount or a date, a text its length in
// 4 bytes and its bytes), then kEnd. The form never leaves the machine, so
// numbers are in its order.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "args.h"

namespace kovo::args_record {

inline constexpr std::uint8_t kEnd = 0xFF;

#define KOVO_FIELD_NUMBER(kind, name) name,
namespace notas_field {
enum : std::uint8_t { KOVO_NOTAS_ARGS(KOVO_FIELD_NUMBER) count };
}
namespace item_field {
enum : std::uint8_t { KOVO_ITENSNOTAS_ARGS(KOVO_FIELD_NUMBER) count };
}
namespace parcela_field {
enum : std::uint8_t { KOVO_CONTASNOTAS_ARGS(KOVO_FIELD_NUMBER) count };
}
namespace cupom_field {
enum : std::uint8_t { KOVO_CUPOM_ARGS(KOVO_FIELD_NUMBER) count };
}
#undef KOVO_FIELD_NUMBER
static_assert(notas_field::count < kEnd && item_field::count < kEnd);

// Whether a value differs from an empty struct's: -0.0 is kept.
inline bool is_set(std::int32_t value) { return value != 0; }
inline bool is_set(double value) { return std::bit_cast<std::uint64_t>(value) != 0; }
inline bool is_set(std::string_view value) { return !value.empty(); }

template <typename Number>
void put_number(std::string& out, Number value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// A text: its length, then its bytes.
void put_value(std::string& out, std::string_view text);

// The field's number and value, when the value is set: the number and
// the value, or a text's length, in one append.
template <typename Value>
void put_field(std::string& out, std::uint8_t field, Value value) {
  if (!is_set(value)) return;
  char bytes[1 + sizeof(std::uint64_t)];
  bytes[0] = static_cast<char>(field);
  if constexpr (std::is_same_v<Value, std::string_view>) {
    const auto size = static_cast<std::uint32_t>(value.size());
    std::memcpy(bytes + 1, &size, sizeof size);
    out.append(bytes, 1 + sizeof size);
    out.append(value);
  } else {
    std::memcpy(bytes + 1, &value, sizeof value);
    out.append(bytes, 1 + sizeof value);
  }
}

// An item's whole form, kEnd included.
void put_args(std::string& out, const ItensNotasArgs& args);

// Reads forms back; texts are views into the bytes read. Throws
// std::runtime_error ("a kept document is damaged") on bytes that are not
// a form.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  template <typename Number>
  Number number() {
    Number value;
    std::memcpy(&value, take(sizeof value).data(), sizeof value);
    return value;
  }
  std::string_view text() { return take(number<std::uint32_t>()); }

  // A struct's values, up to kEnd.
  void args(NotasArgs& args);
  void args(ItensNotasArgs& args);
  void args(ContasNotasArgs& args);
  void args(CupomArgs& args);
  // An item's form passed over, kEnd included.
  void skip_item();

  std::size_t offset() const { return pos_; }
  bool at_end() const { return pos_ == bytes_.size(); }

 private:
  std::string_view take(std::size_t size) {
    if (bytes_.size() - pos_ < size) broken();
    const std::string_view part = bytes_.substr(pos_, size);
    pos_ += size;
    return part;
  }
  [[noreturn]] static void broken();

  // `take(field)` for each field number up to kEnd.
  void each_field(const auto& take) {
    for (auto field = number<std::uint8_t>(); field != kEnd; field = number<std::uint8_t>()) take(field);
  }

  void take_value(std::int32_t& out) { out = number<std::int32_t>(); }
  void take_value(double& out) { out = number<double>(); }
  void take_value(std::string_view& out) { out = text(); }

  std::string_view bytes_;
  std::size_t pos_ = 0;
};

}  // namespace kovo::args_record
