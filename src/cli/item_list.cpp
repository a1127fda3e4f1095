#include "cli/item_list.h"

#include <bit>

namespace kovo {
namespace {

using Member = std::variant<std::int32_t ItensNotasArgs::*, double ItensNotasArgs::*,
                            std::string_view ItensNotasArgs::*>;

#define KOVO_ITEM_MEMBER(kind, name) Member{&ItensNotasArgs::name},
const Member kMembers[] = {KOVO_ITENSNOTAS_ARGS(KOVO_ITEM_MEMBER)};
#undef KOVO_ITEM_MEMBER

constexpr std::size_t kFields = std::size(kMembers);
static_assert(kFields < 65536);

// Whether a value differs from an empty struct's: -0.0 is kept.
bool is_set(std::int32_t value) { return value != 0; }
bool is_set(double value) { return std::bit_cast<std::uint64_t>(value) != 0; }
bool is_set(std::string_view value) { return !value.empty(); }

}  // namespace

void ItemList::push_back(const ItensNotasArgs& item) {
  starts_.push_back(entries_.size());
  for (std::size_t field = 0; field < kFields; ++field) {
    std::visit(
        [&](auto member) {
          if (is_set(item.*member)) entries_.push_back({static_cast<std::uint16_t>(field), item.*member});
        },
        kMembers[field]);
  }
}

ItensNotasArgs ItemList::operator[](std::size_t index) const {
  ItensNotasArgs item{};
  const std::size_t end = index + 1 < starts_.size() ? starts_[index + 1] : entries_.size();
  for (std::size_t at = starts_[index]; at < end; ++at) {
    const Entry& entry = entries_[at];
    std::visit(
        [&](auto member) {
          using Type = std::remove_reference_t<decltype(item.*member)>;
          item.*member = std::get<Type>(entry.value);
        },
        kMembers[entry.field]);
  }
  return item;
}

}  // namespace kovo
