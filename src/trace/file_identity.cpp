#include "trace/file_identity.h"

#include "conversions/utf8_path.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace kovo {
namespace fs = std::filesystem;

#ifdef _WIN32
namespace {
std::optional<FileIdentity> identity_of_handle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}
}  // namespace

std::optional<FileIdentity> identity_of_path(const std::string& path) {
  const HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  const auto identity = identity_of_handle(handle);
  CloseHandle(handle);
  return identity;
}

std::optional<FileIdentity> identity_of_descriptor(int fd) {
  return identity_of_handle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
}
#else
std::optional<FileIdentity> identity_of_path(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<FileIdentity> identity_of_descriptor(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}
#endif

bool is_character_device(int fd) {
#ifdef _WIN32
  struct _stat64 st;
  return ::_fstat64(fd, &st) == 0 && (st.st_mode & _S_IFCHR) != 0;
#else
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode);
#endif
}

std::string resolved_name(const std::string& path) {
  std::error_code error;
  fs::path name = fs::absolute(utf8_path(path), error);
  if (error) name = utf8_path(path);
  // A chain of links is followed by hand: the last one may point at a
  // file that does not exist yet, which the library's canonical forms
  // would leave unresolved. Bounded like the system's own loop limit.
  for (int hops = 0; hops < 40; ++hops) {
    if (!fs::is_symlink(name, error)) break;
    const fs::path points_to = fs::read_symlink(name, error);
    if (error) break;
    name = points_to.is_absolute() ? points_to : name.parent_path() / points_to;
  }
  const fs::path folder = fs::weakly_canonical(name.parent_path(), error);
  fs::path resolved = error ? name.lexically_normal() : folder / name.filename();
  std::string text = utf8_text(resolved);
#ifdef _WIN32
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
#endif
  return text;
}

}  // namespace kovo
