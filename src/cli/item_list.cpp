#include "cli/item_list.h"

#include "cli/args_record.h"

namespace kovo {

void ItemList::push_back(const ItensNotasArgs& item) {
  scratch_.clear();
  args_record::put_args(scratch_, item);
  items_.push_back(kept_.keep(scratch_));
}

std::size_t ItemList::view(std::string_view forms, std::size_t count) {
  args_record::Reader in(forms);
  for (; count > 0; --count) {
    const std::size_t start = in.offset();
    in.skip_item();
    items_.push_back(forms.substr(start, in.offset() - start));
  }
  return in.offset();
}

ItensNotasArgs ItemList::operator[](std::size_t index) const {
  ItensNotasArgs item{};
  args_record::Reader in(items_[index]);
  in.args(item);
  return item;
}

}  // namespace kovo
