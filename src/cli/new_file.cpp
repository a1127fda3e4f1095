#include "cli/new_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "conversions/utf8_path.h"

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#endif

namespace kovo::cli {
namespace {

#ifndef _WIN32
std::string system_reason(int error) { return std::strerror(error); }

// Makes a rename or link in `folder` survive a crash.
void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;  // the move stands; only its durability is the system's
  ::fsync(fd);
  ::close(fd);
}
#endif

}  // namespace

std::string temporary_name_beside(const std::string& path) {
  const std::filesystem::path target = utf8_path(path);
  std::random_device seed;
  const unsigned long long tag = (static_cast<unsigned long long>(seed()) << 32) ^ seed();
  static const char hex[] = "0123456789abcdef";
  std::string random;
  for (int shift = 60; shift >= 0; shift -= 4) random += hex[(tag >> shift) & 0xF];
#ifdef _WIN32
  const long long pid = _getpid();
#else
  const long long pid = ::getpid();
#endif
  std::string name(1, '.');  // not `"." + ...`, which GCC 12 at -O3 misreads as an overlapping copy
  name += utf8_text(target.filename());
  name += ".kovolink-init-" + std::to_string(pid) + "-" + random;
  return utf8_text(target.parent_path() / utf8_path(name));
}

bool create_new_file(const std::string& path) {
#ifdef _WIN32
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return false;
    throw std::runtime_error("cannot create " + path + " (Windows error " + std::to_string(error) + ")");
  }
  CloseHandle(file);
#else
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    throw std::runtime_error("cannot create " + path + ": " + system_reason(errno));
  }
  ::close(fd);
#endif
  return true;
}

void move_without_replacing(const std::string& from, const std::string& to) {
#ifdef _WIN32
  // Without MOVEFILE_REPLACE_EXISTING the move fails on an existing target.
  if (!MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) throw AlreadyExists(to + " already exists");
    throw std::runtime_error("cannot move " + from + " to " + to + " (Windows error " + std::to_string(error) + ")");
  }
#else
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) throw AlreadyExists(to + " already exists");
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
      throw std::runtime_error("cannot move " + from + " to " + to + ": " + system_reason(errno));
    }
    // A file system without the no-replace rename: a hard link is made
    // only where nothing is, then the temporary name goes.
    if (::link(from.c_str(), to.c_str()) != 0) {
      if (errno == EEXIST) throw AlreadyExists(to + " already exists");
      throw std::runtime_error("cannot move " + from + " to " + to + ": " + system_reason(errno));
    }
    ::unlink(from.c_str());
  }
  sync_folder(utf8_path(to).parent_path());
#endif
}

}  // namespace kovo::cli
