// The trace file of `registrar --trace`: a file of its own. It is refused
// when it is, or may become, a file the run reads or the engine keeps (the
// database and its journals, the documents, standard input), whatever the
// name it is given: links are followed and open files compared by identity.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "trace/file_identity.h"
#include "sql/connection.h"

namespace kovo {

// A trace file that may not be used: it names a guarded file, exists
// already, or cannot be written. Nothing was touched.
class TraceRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A file the trace must never be, named for messages ("the database's
// write-ahead log").
struct GuardedFile {
  std::string what;
  std::string path;                   // empty: known only by descriptor
  std::optional<FileIdentity> open;   // an open file's identity
};

// The files of the database a target names that lie on this machine, or
// may appear there while the run lasts: SQLite's database, -journal, -wal
// and -shm; a Firebird database's file, secondary files and shadows, as
// the open `connection` (may be null) reports them.
std::vector<GuardedFile> database_files(const std::string& target, Connection* connection);

// The guarded file that `path` names now or would name once created;
// null for none.
const GuardedFile* guarded_match(const std::string& path, const std::vector<GuardedFile>& guarded);

// Opens the trace `path` for writing: a new file, or with `replace` an
// existing one, which is emptied only once it is known to be none of
// `guarded`. Throws TraceRefused (nothing touched) otherwise.
FilePtr open_trace(const std::string& path, bool replace, const std::vector<GuardedFile>& guarded);

}  // namespace kovo
