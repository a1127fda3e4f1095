#include "cli/args_record.h"

#include <stdexcept>

namespace kovo::args_record {
namespace {

// Each item field's value, as its form takes it: 4 or 8 bytes, or a text.
enum class Size : std::uint8_t { four, eight, text };
constexpr Size size_of(std::int32_t ItensNotasArgs::*) { return Size::four; }
constexpr Size size_of(double ItensNotasArgs::*) { return Size::eight; }
constexpr Size size_of(std::string_view ItensNotasArgs::*) { return Size::text; }
#define KOVO_ITEM_SIZE(kind, name) size_of(&ItensNotasArgs::name),
constexpr Size kItemSizes[] = {KOVO_ITENSNOTAS_ARGS(KOVO_ITEM_SIZE)};
#undef KOVO_ITEM_SIZE

}  // namespace

void put_value(std::string& out, std::string_view text) {
  put_number(out, static_cast<std::uint32_t>(text.size()));
  out.append(text);
}

void put_args(std::string& out, const ItensNotasArgs& args) {
#define KOVO_PUT_ITEM(kind, name) put_field(out, item_field::name, args.name);
  KOVO_ITENSNOTAS_ARGS(KOVO_PUT_ITEM)
#undef KOVO_PUT_ITEM
  out += static_cast<char>(kEnd);
}

void Reader::broken() { throw std::runtime_error("a kept document is damaged"); }

#define KOVO_TAKE(kind, name) \
  case name: take_value(args.name); return;
void Reader::args(NotasArgs& args) {
  using namespace notas_field;
  each_field([&](std::uint8_t field) {
    switch (field) { KOVO_NOTAS_ARGS(KOVO_TAKE) }
    broken();
  });
}
void Reader::args(ItensNotasArgs& args) {
  using namespace item_field;
  each_field([&](std::uint8_t field) {
    switch (field) { KOVO_ITENSNOTAS_ARGS(KOVO_TAKE) }
    broken();
  });
}
void Reader::args(ContasNotasArgs& args) {
  using namespace parcela_field;
  each_field([&](std::uint8_t field) {
    switch (field) { KOVO_CONTASNOTAS_ARGS(KOVO_TAKE) }
    broken();
  });
}
void Reader::args(CupomArgs& args) {
  using namespace cupom_field;
  each_field([&](std::uint8_t field) {
    switch (field) { KOVO_CUPOM_ARGS(KOVO_TAKE) }
    broken();
  });
}
#undef KOVO_TAKE

void Reader::skip_item() {
  each_field([&](std::uint8_t field) {
    if (field >= item_field::count) broken();
    switch (kItemSizes[field]) {
      case Size::four: take(4); return;
      case Size::eight: take(8); return;
      case Size::text: text(); return;
    }
  });
}

}  // namespace kovo::args_record
