#include "trace/file_use_mark.h"

#include <cerrno>
#include <cstdint>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kovo {
namespace {

// SQLite locks bytes from 1 GiB on; this one lies beyond what any file
// system lets a file grow to.
constexpr std::uint64_t kMarkOffset = 0x7FFFFFFFFFFF0000ull;

#ifdef _WIN32

bool regular(HANDLE handle) { return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK; }

bool lock(int fd, bool exclusive) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (!regular(handle)) return true;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(kMarkOffset);
  at.OffsetHigh = static_cast<DWORD>(kMarkOffset >> 32);
  const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (LockFileEx(handle, flags, 0, 1, 0, &at)) return true;
  return GetLastError() != ERROR_LOCK_VIOLATION;
}

#elif defined(F_OFD_SETLK) && defined(__GLIBC__)

bool lock(int fd, bool exclusive) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return true;
  // A lock of the open file, not of the process: it neither merges with
  // SQLite's own locks in this process nor goes when another descriptor
  // of the file is closed. 64-bit offsets in every build (the kernel takes
  // no other form for these locks).
  struct flock64 mark {};
  mark.l_type = exclusive ? F_WRLCK : F_RDLCK;
  mark.l_whence = SEEK_SET;
  mark.l_start = static_cast<off64_t>(kMarkOffset);
  mark.l_len = 1;
  if (::fcntl64(fd, F_OFD_SETLK, &mark) == 0) return true;
  return errno != EAGAIN && errno != EACCES;
}

#else

// No lock of an open file here: nothing is marked.
bool lock(int, bool) { return true; }

#endif

}  // namespace

void mark_reading(int fd) { lock(fd, false); }

bool mark_writing(int fd) { return lock(fd, true); }

}  // namespace kovo
