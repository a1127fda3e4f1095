// Which file a name or an open stream is, as the file system sees it: two
// names (links, /proc/self/fd/N, /dev/stdin) of one file have one identity.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace kovo {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t index = 0;  // the inode, or Windows' file index
  bool operator==(const FileIdentity&) const = default;
};

// The file `path` names, links followed; nothing when there is none.
std::optional<FileIdentity> identity_of_path(const std::string& path);

// The file open as descriptor `fd`; nothing when it cannot be told.
std::optional<FileIdentity> identity_of_descriptor(int fd);

// Whether descriptor `fd` is a character device (a terminal, /dev/null).
bool is_character_device(int fd);

// The name under which `path` would be created or opened: symbolic links
// followed, also where they point at nothing yet, in an absolute form
// whose folders are resolved. Two names that resolve alike name one file
// even before it exists. Falls back to the absolute name when a folder
// cannot be resolved.
std::string resolved_name(const std::string& path);

}  // namespace kovo
