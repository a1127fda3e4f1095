#include "trace/trace_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

#include "drivers/target_kind.h"
#include "sql/value_reads.h"
#include "trace/database_content.h"
#include "trace/file_use_mark.h"

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kovo {
namespace {

[[noreturn]] void refuse(const std::string& path, const GuardedFile& file) {
  std::string message = "--trace " + path + " names " + file.what;
  if (!file.path.empty() && file.path != path) message += " (" + file.path + ")";
  throw TraceRefused(message + "; the trace goes to a file of its own");
}

// Refuses `path` when its name resolves to a guarded name, or the file it
// names now is a guarded file.
void check_name(const std::string& path, const std::vector<GuardedFile>& guarded) {
  if (const GuardedFile* file = guarded_match(path, guarded)) refuse(path, *file);
}

// The same for the file actually opened, which a rename may have swapped
// in after the names were checked.
void check_open(int fd, const std::string& path, const std::vector<GuardedFile>& guarded) {
  const auto identity = identity_of_descriptor(fd);
  if (!identity) return;
  for (const GuardedFile& file : guarded) {
    if ((file.open && *file.open == *identity) || (!file.path.empty() && identity_of_path(file.path) == identity)) {
      refuse(path, file);
    }
  }
}

// Whatever its name, a file another run uses or one holding a database
// is nobody's trace: marked as this run's first, so that two runs cannot
// both find it free, then read.
void check_unused(int fd, const std::string& path, bool replace) {
  if (!mark_writing(fd)) {
    throw TraceRefused("--trace " + path + " is in use by another kovolink run; the trace goes to a file of its own");
  }
  if (!replace) return;
  std::string database;
  try {
    database = database_in_file(fd, path);
  } catch (const std::runtime_error& error) {
    throw TraceRefused(std::string("--trace: ") + error.what());
  }
  if (!database.empty()) {
    throw TraceRefused("--trace " + path + " holds " + database + "; the trace goes to a file of its own");
  }
}

#ifdef _WIN32
constexpr int kWriteFlags = _O_WRONLY | _O_BINARY | _O_NOINHERIT;
int open_file(const std::string& path, int flags) { return ::_open(path.c_str(), flags, _S_IREAD | _S_IWRITE); }
void close_file(int fd) { ::_close(fd); }
bool empty_file(int fd) { return ::_chsize_s(fd, 0) == 0; }
std::FILE* stream_of(int fd) { return ::_fdopen(fd, "wb"); }
constexpr int kCreate = _O_CREAT;
constexpr int kExclusive = _O_EXCL;
#else
constexpr int kWriteFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
int open_file(const std::string& path, int flags) { return ::open(path.c_str(), flags, 0666); }
void close_file(int fd) { ::close(fd); }
// Only a regular file is emptied: a device or a pipe takes the lines as
// they come.
bool empty_file(int fd) {
  struct stat st;
  return ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) == 0;
}
std::FILE* stream_of(int fd) { return ::fdopen(fd, "wb"); }
constexpr int kCreate = O_CREAT;
constexpr int kExclusive = O_EXCL;
#endif

std::string exists_message(const std::string& path) {
  return "the trace file " + path + " exists; give --replace-trace to overwrite it";
}

}  // namespace

const GuardedFile* guarded_match(const std::string& path, const std::vector<GuardedFile>& guarded) {
  const std::string name = resolved_name(path);
  const auto identity = identity_of_path(path);
  for (const GuardedFile& file : guarded) {
    if (!file.path.empty() && resolved_name(file.path) == name) return &file;
    if (!identity) continue;
    if (file.open && *file.open == *identity) return &file;
    if (!file.path.empty() && identity_of_path(file.path) == identity) return &file;
  }
  return nullptr;
}

std::vector<GuardedFile> database_files(const std::string& target, Connection* connection) {
  std::vector<GuardedFile> files;
  if (const std::string path = sqlite_path(target); !path.empty()) {
    // SQLite keeps its side files beside the file a link leads to.
    for (const std::string& name : {path, resolved_name(path)}) {
      files.push_back({"the database", name, std::nullopt});
      files.push_back({"the database's rollback journal", name + "-journal", std::nullopt});
      files.push_back({"the database's write-ahead log", name + "-wal", std::nullopt});
      files.push_back({"the database's shared-memory index", name + "-shm", std::nullopt});
    }
    return files;
  }
  if (!is_firebird(target)) return files;
  try {
    if (const std::string embedded = firebird_embedded_path(target); !embedded.empty()) {
      files.push_back({"the database", embedded, std::nullopt});
    }
  } catch (const std::exception&) {
    // A malformed target names no file; opening it has failed already.
  }
  if (connection == nullptr) return files;
  // A server on this machine keeps its files here too; naming one of them
  // is refused whether or not the server is local.
  // The cursor shows one row, so the files are asked for one at a time.
  const auto add = [&](const char* what, const std::string& sql, int most) {
    try {
      for (int row = 1; row <= most; ++row) {
        const auto result = connection->query(most == 1 ? sql : sql + " ROWS " + std::to_string(row) + " TO " +
                                                                    std::to_string(row));
        if (!result->has_row()) break;
        std::string name = read_string(result->column_value(0));
        while (!name.empty() && name.back() == ' ') name.pop_back();  // CHAR columns
        if (!name.empty()) files.push_back({what, name, std::nullopt});
      }
    } catch (const std::exception&) {
      // The system tables may be closed to this user: the names from the
      // target stand.
    }
  };
  add("the database", "SELECT MON$DATABASE_NAME FROM MON$DATABASE", 1);
  constexpr int kMostFiles = 256;
  add("a secondary file or shadow of the database", "SELECT RDB$FILE_NAME FROM RDB$FILES ORDER BY RDB$FILE_NAME",
      kMostFiles);
  return files;
}

FilePtr open_trace(const std::string& path, bool replace, const std::vector<GuardedFile>& guarded) {
  check_name(path, guarded);
  const int fd = open_file(path, kWriteFlags | kCreate | (replace ? 0 : kExclusive));
  if (fd < 0) {
    if (errno == EEXIST) throw TraceRefused(exists_message(path));
    throw TraceRefused("cannot write the trace file " + path + ": " + std::strerror(errno));
  }
  try {
    check_open(fd, path, guarded);
    check_unused(fd, path, replace);
  } catch (...) {
    close_file(fd);
    throw;
  }
  if (replace && !empty_file(fd)) {
    const int error = errno;
    close_file(fd);
    throw TraceRefused("cannot empty the trace file " + path + ": " + std::strerror(error));
  }
  FilePtr trace(stream_of(fd));
  if (!trace) {
    const int error = errno;
    close_file(fd);
    throw TraceRefused("cannot write the trace file " + path + ": " + std::strerror(error));
  }
  return trace;
}

}  // namespace kovo
