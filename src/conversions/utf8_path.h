// File-system paths from the tool's texts, which are UTF-8 on every
// platform (kovolink.exe runs with UTF-8 as its code page). The standard
// library would read a plain char string in Windows as the C locale's
// bytes, not UTF-8, and so name another file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kovo {

inline std::filesystem::path utf8_path(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace kovo
