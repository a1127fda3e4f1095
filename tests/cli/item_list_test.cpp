// A document's items kept compact come back exactly as they were given.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "cli/item_list.h"

namespace kovo {
namespace {

bool same(std::int32_t a, std::int32_t b) { return a == b; }
bool same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }
bool same(std::string_view a, std::string_view b) { return a == b && a.data() == b.data(); }

TEST(ItemList, ItemsComeBackAsGiven) {
  std::vector<ItensNotasArgs> given(4);
  given[0].refvenda = "PAR-14-2";
  given[0].quantid = 2;
  given[0].valorunit = -0.0;  // kept, sign and all
  given[0].valorsn = std::numeric_limits<double>::denorm_min();
  given[2].idnota = std::numeric_limits<std::int32_t>::min();
  given[2].cfop = "5102";
  given[2].valorcofins = 1e300;
  // given[1] and given[3] are empty items
  given[3].ipibcicms = "S";
  ItemList list;
  for (const ItensNotasArgs& item : given) list.push_back(item);
  ASSERT_EQ(list.size(), given.size());
  std::size_t index = 0;
  for (const ItensNotasArgs item : list) {
    const ItensNotasArgs& want = given[index++];
#define KOVO_SAME(kind, name) EXPECT_TRUE(same(item.name, want.name)) << "item " << index << ", " #name;
    KOVO_ITENSNOTAS_ARGS(KOVO_SAME)
#undef KOVO_SAME
  }
  EXPECT_EQ(index, given.size());
  EXPECT_TRUE(ItemList().empty());
}

}  // namespace
}  // namespace kovo
