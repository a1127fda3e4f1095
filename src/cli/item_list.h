// A document's items, kept compact: each in the form a kept document
// holds it (args_record.h), only the values an item sets. An item's
// argument struct is some 540 bytes whatever it holds, so a document of
// many small items kept as structs would take many times its size; here
// an item takes about what its JSON takes. Items are handed out as whole
// structs, built on demand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "args.h"
#include "cli/text_store.h"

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

  // Keeps a copy of what `item` sets.
  void push_back(const ItensNotasArgs& item);
  // Takes `count` items in their kept form from the start of `forms`,
  // viewing them there: `forms` must outlive the list. Returns the bytes
  // they take; throws std::runtime_error when they are not such forms.
  std::size_t view(std::string_view forms, std::size_t count);
  // The item, its texts viewing the list's bytes.
  ItensNotasArgs operator[](std::size_t index) const;
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, size()); }

 private:
  // Each item's form. A deque grows without copying what it holds, so no
  // moment holds two copies of a long list.
  std::deque<std::string_view> items_;
  TextStore kept_;       // the forms of the items pushed
  std::string scratch_;  // an item's form while it is written
};

}  // namespace kovo
