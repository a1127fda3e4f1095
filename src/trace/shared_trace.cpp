#include "trace/shared_trace.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "conversions/utf8_path.h"
#include "trace/tracing_connection.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kovo {
namespace {

#ifdef _WIN32
using Handle = HANDLE;
const Handle kNoFile = INVALID_HANDLE_VALUE;

std::string system_error() {
  const DWORD code = GetLastError();
  return "Windows error " + std::to_string(code);
}

Handle open_shared(const std::string& path) {
  // Deleting (renaming) is shared too: another process moves the file on
  // while this one holds it open.
  return CreateFileW(utf8_path(path).c_str(), FILE_APPEND_DATA | FILE_READ_DATA,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}
void close_file(Handle file) { CloseHandle(file); }
bool lock(Handle file) {
  OVERLAPPED at{};
  return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) != 0;
}
void unlock(Handle file) {
  OVERLAPPED at{};
  UnlockFileEx(file, 0, 1, 0, &at);
}
std::optional<FileIdentity> identity_of(Handle file) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}
std::int64_t size_of(Handle file) {
  LARGE_INTEGER size{};
  return GetFileSizeEx(file, &size) ? size.QuadPart : 0;
}
// The first byte, or -1 for an empty file.
int first_byte(Handle file) {
  OVERLAPPED at{};
  char byte = 0;
  DWORD read = 0;
  if (!ReadFile(file, &byte, 1, &read, &at) || read != 1) return -1;
  return static_cast<unsigned char>(byte);
}
bool write_all(Handle file, std::string_view text) {
  DWORD written = 0;
  return WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
}
bool move_over(const std::string& from, const std::string& to) {
  return MoveFileExW(utf8_path(from).c_str(), utf8_path(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}
#else
using Handle = int;
constexpr Handle kNoFile = -1;

std::string system_error() { return std::strerror(errno); }

Handle open_shared(const std::string& path) {
  return ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
}
void close_file(Handle file) { ::close(file); }
// The lock every process of the workstation takes to write a line: the
// first byte only, so that it never meets the marks a run of the tool
// keeps far past a file's end.
bool set_lock(Handle file, short type) {
  struct flock first {};
  first.l_type = type;
  first.l_whence = SEEK_SET;
  first.l_len = 1;
  for (;;) {
    if (::fcntl(file, F_SETLKW, &first) == 0) return true;
    if (errno != EINTR) return false;
  }
}
bool lock(Handle file) { return set_lock(file, F_WRLCK); }
void unlock(Handle file) { set_lock(file, F_UNLCK); }
std::optional<FileIdentity> identity_of(Handle file) { return identity_of_descriptor(file); }
std::int64_t size_of(Handle file) {
  struct stat st;
  return ::fstat(file, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
}
int first_byte(Handle file) {
  char byte = 0;
  return ::pread(file, &byte, 1, 0) == 1 ? static_cast<unsigned char>(byte) : -1;
}
bool write_all(Handle file, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(file, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}
bool move_over(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }
#endif

// Trace lines are JSON objects: a file that begins with anything else is
// someone's data.
bool holds_trace_lines(Handle file) {
  const int byte = first_byte(file);
  return byte == -1 || byte == '{';
}

// The host's texts are Windows-1252 in Windows; paths are UTF-8 here.
std::string environment_path() {
#ifdef _WIN32
  wchar_t buffer[4096];
  const DWORD length = GetEnvironmentVariableW(L"KOVOLINK_TRACE", buffer, 4096);
  if (length == 0 || length >= 4096) return {};
  return utf8_text(std::filesystem::path(std::wstring(buffer, length)));
#else
  const char* value = std::getenv("KOVOLINK_TRACE");
  return value ? std::string(value) : std::string();
#endif
}

// KOVOLINK_TRACE_LIMIT, in bytes: the default when unset or unusable.
std::int64_t environment_limit() {
  const char* value = std::getenv("KOVOLINK_TRACE_LIMIT");
  if (value == nullptr || *value == '\0') return kDefaultTraceLimit;
  std::int64_t limit = 0;
  for (const char* c = value; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9' || limit > (std::int64_t{1} << 50)) return kDefaultTraceLimit;
    limit = limit * 10 + (*c - '0');
  }
  return limit < kSmallestTraceLimit ? kDefaultTraceLimit : limit;
}

class SharedTraceFile final : public TraceSink {
 public:
  static SharedTraceFile& instance() {
    // Kept to the end of the process: connections of other threads may
    // still write while static objects are destroyed.
    static auto* shared = new SharedTraceFile;
    return *shared;
  }

  void configure(const std::string& path, std::int64_t limit) {
    const std::lock_guard<std::mutex> hold(mutex_);
    asked_ = true;
    if (path.empty()) {
      close();
      path_.clear();
      return;
    }
    if (limit < kSmallestTraceLimit) {
      throw TraceRefused("a trace file's limit is at least " + std::to_string(kSmallestTraceLimit) + " bytes");
    }
    const Handle file = checked_open(path);
    close();
    file_ = file;
    path_ = path;
    limit_ = limit;
  }

  // The file to trace into for a connection opening now; empty when off.
  std::string current() {
    const std::lock_guard<std::mutex> hold(mutex_);
    if (!asked_) {
      asked_ = true;
      const std::string path = environment_path();
      if (!path.empty()) {
        try {
          file_ = checked_open(path);
          path_ = path;
          limit_ = environment_limit();
        } catch (const TraceRefused&) {
          // A trace that cannot be had leaves the host's work as it is.
        }
      }
    }
    return path_;
  }

  // Never throws: a line that cannot be written is lost, the host's work
  // goes on.
  void write(std::string_view line) override {
    const std::lock_guard<std::mutex> hold(mutex_);
    if (path_.empty()) return;
    for (int attempt = 0; attempt < 4; ++attempt) {
      if (file_ == kNoFile) {
        try {
          file_ = checked_open(path_);
        } catch (const TraceRefused&) {
          return;
        }
      }
      if (!lock(file_)) return;
      // Another process may have moved the file on: the line goes to the
      // file the name names now.
      if (identity_of(file_) != identity_of_path(path_)) {
        unlock(file_);
        close();
        continue;
      }
      const std::int64_t size = size_of(file_);
      if (size > 0 && size + static_cast<std::int64_t>(line.size()) > limit_) {
        move_over(path_, path_ + ".1");
        unlock(file_);
        close();
        continue;
      }
      write_all(file_, line);
      unlock(file_);
      return;
    }
  }

 private:
  Handle checked_open(const std::string& path) {
    const Handle file = open_shared(path);
    if (file == kNoFile) throw TraceRefused("cannot write the trace file " + path + ": " + system_error());
    if (!holds_trace_lines(file)) {
      close_file(file);
      throw TraceRefused("the trace file " + path +
                         " holds something other than trace lines; the trace goes to a file of its own");
    }
    return file;
  }

  void close() {
    if (file_ != kNoFile) close_file(file_);
    file_ = kNoFile;
  }

  std::mutex mutex_;
  bool asked_ = false;  // set, or the environment read
  std::string path_;
  std::int64_t limit_ = kDefaultTraceLimit;
  Handle file_ = kNoFile;
};

// A host's connection with its trace: the connection, owned, and the
// recording connection around it.
struct Owned {
  std::unique_ptr<Connection> inner;
};

class HostTracedConnection final : private Owned, public TracingConnection {
 public:
  explicit HostTracedConnection(std::unique_ptr<Connection> inner)
      : Owned{std::move(inner)}, TracingConnection(*Owned::inner, SharedTraceFile::instance()) {}
};

}  // namespace

void set_host_trace(const std::string& path, std::int64_t limit) {
  SharedTraceFile::instance().configure(path, limit == 0 ? kDefaultTraceLimit : limit);
}

std::unique_ptr<Connection> with_host_trace(std::unique_ptr<Connection> connection, std::string_view target) {
  const std::string path = SharedTraceFile::instance().current();
  if (path.empty()) return connection;
  const std::vector<GuardedFile> guarded = database_files(std::string(target), connection.get());
  if (guarded_match(path, guarded) || guarded_match(path + ".1", guarded)) return connection;
  return std::make_unique<HostTracedConnection>(std::move(connection));
}

}  // namespace kovo
