// Texts handed to a C caller: malloc'd copies, so that kovo_free releases
// them whichever module the caller frees from.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace kovo::capi {

// A NUL-terminated copy of `text`; null when even that allocation fails.
inline char* copy_to_c(std::string_view text) noexcept {
  auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy != nullptr) {
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
  }
  return copy;
}

// Puts a copy of `message` into *errptr, releasing what was there; nothing
// when errptr is null.
inline void set_error(char** errptr, std::string_view message) noexcept {
  if (errptr == nullptr) return;
  std::free(*errptr);
  *errptr = copy_to_c(message);
}

}  // namespace kovo::capi
