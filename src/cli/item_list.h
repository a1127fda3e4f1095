// A document's items, kept compact: only the values an item sets, each as
// its field's number and value. An item's argument struct is some 540
// bytes whatever it holds, so a document of many small items kept as
// structs would take many times its size; here an item takes about what
// its JSON takes. Items are handed out as whole structs, built on demand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>
#include <variant>

#include "args.h"

namespace kovo {

class ItemList {
 public:
  class Iterator {
   public:
    using value_type = ItensNotasArgs;
    using difference_type = std::ptrdiff_t;
    Iterator(const ItemList* list, std::size_t index) : list_(list), index_(index) {}
    ItensNotasArgs operator*() const { return (*list_)[index_]; }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

   private:
    const ItemList* list_;
    std::size_t index_;
  };

  // Keeps what `item` sets (its texts must outlive the list).
  void push_back(const ItensNotasArgs& item);
  ItensNotasArgs operator[](std::size_t index) const;
  std::size_t size() const { return starts_.size(); }
  bool empty() const { return starts_.empty(); }
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, size()); }

 private:
  struct Entry {
    std::uint16_t field;
    std::variant<std::int32_t, double, std::string_view> value;
  };
  // Deques grow without copying what they hold, so no moment holds two
  // copies of a long list.
  std::deque<Entry> entries_;
  std::deque<std::size_t> starts_;  // each item's first entry
};

}  // namespace kovo
