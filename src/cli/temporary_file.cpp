#include "cli/temporary_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kovo::cli {
namespace {

[[noreturn]] void cannot(const std::string& folder, const std::string& reason) {
  throw std::runtime_error("cannot make a temporary file in " + folder + ": " + reason +
                           " (set TMPDIR to a folder with room)");
}

[[maybe_unused]] [[noreturn]] void cannot(const std::string& folder, int error) { cannot(folder, std::strerror(error)); }

}  // namespace

#ifdef _WIN32

std::string temporary_folder() {
  for (const char* name : {"TMPDIR", "TMP", "TEMP"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  char path[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathA(sizeof path, path);
  return length > 0 && length <= MAX_PATH ? std::string(path, length) : std::string(".");
}

std::FILE* anonymous_temporary_file() {
  const std::string folder = temporary_folder();
  char name[MAX_PATH + 1] = {};
  if (GetTempFileNameA(folder.c_str(), "kvl", 0, name) == 0) {
    cannot(folder, "Windows error " + std::to_string(GetLastError()));
  }
  // Deleted when its last handle closes; kept out of the disk's way.
  HANDLE handle = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    DeleteFileA(name);
    cannot(folder, "Windows error " + std::to_string(error));
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    cannot(folder, errno);
  }
  std::FILE* file = _fdopen(fd, "w+b");
  if (file == nullptr) {
    const int error = errno;
    _close(fd);
    cannot(folder, error);
  }
  return file;
}

#else

std::string temporary_folder() {
  const char* value = std::getenv("TMPDIR");
  return value != nullptr && *value != '\0' ? value : "/tmp";
}

std::FILE* anonymous_temporary_file() {
  const std::string folder = temporary_folder();
  int fd = -1;
#ifdef O_TMPFILE
  fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  // Some file systems cannot make a file without a name: a named one,
  // removed at once, then.
  if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) cannot(folder, errno);
#endif
  if (fd < 0) {
    std::string name = folder + "/.kovolink-spool-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) cannot(folder, errno);
    ::unlink(name.c_str());
  }
  std::FILE* file = ::fdopen(fd, "w+b");
  if (file == nullptr) {
    const int error = errno;
    ::close(fd);
    cannot(folder, error);
  }
  return file;
}

#endif

}  // namespace kovo::cli
