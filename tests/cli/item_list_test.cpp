// A document's items kept compact come back exactly as they were given.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/args_record.h"
#include "cli/item_list.h"

namespace kovo {
namespace {

bool same(std::int32_t a, std::int32_t b) { return a == b; }
bool same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }
bool same(std::string_view a, std::string_view b) { return a == b; }

// The list keeps its own copy of the texts: the caller's may go.
TEST(ItemList, ItemsComeBackAsGiven) {
  std::vector<ItensNotasArgs> given(4);
  std::string caller_text = "PAR-14-2";
  given[0].refvenda = caller_text;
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
  caller_text.assign(caller_text.size(), '?');
  given[0].refvenda = "PAR-14-2";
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

// Items taken in their kept form are viewed where they stand and come
// back as written; forms cut short or naming no field are refused.
TEST(ItemList, ItemsViewedInTheirKeptFormComeBackOrAreRefused) {
  ItensNotasArgs item{};
  item.refvenda = "R-1";
  item.quantid = 3.5;
  std::string forms;
  args_record::put_args(forms, item);
  args_record::put_args(forms, ItensNotasArgs{});
  const std::size_t items_size = forms.size();
  forms += "what follows the items";
  ItemList list;
  EXPECT_EQ(list.view(forms, 2), items_size);
  ASSERT_EQ(list.size(), 2u);
  const ItensNotasArgs first = list[0];
  EXPECT_EQ(first.refvenda, "R-1");
  EXPECT_TRUE(first.refvenda.data() > forms.data() && first.refvenda.data() < forms.data() + items_size);
  EXPECT_EQ(first.quantid, 3.5);
  EXPECT_TRUE(list[1].refvenda.empty());
  EXPECT_EQ(list[1].quantid, 0.0);

  const std::string refused[] = {
      forms.substr(0, 5),                // cut inside the first value
      std::string(1, '\xC8') + "\xFF",  // a field number no item has
      std::string(),                     // nothing where an item belongs
  };
  for (const std::string& bad : refused) {
    ItemList other;
    EXPECT_THROW(other.view(bad, 1), std::runtime_error) << bad.size();
  }
}

}  // namespace
}  // namespace kovo
