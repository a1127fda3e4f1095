// Whether a file holds a database, told by its first bytes rather than by
// its name: a file that the trace must never empty, whoever uses it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kovo {

// What the first bytes `head` of a file of `size` bytes show: "an SQLite
// database", "an SQLite write-ahead log", "an SQLite rollback journal",
// "a Firebird database" (its shadows and secondary files alike), "a
// PostgreSQL data file", "a PostgreSQL write-ahead log segment", "a
// PostgreSQL control file"; empty when none of these.
std::string database_in(std::string_view head, std::uint64_t size);

// The same for the regular file open as `fd`, read through a new reading
// of `path` that must be that very file; empty for anything else (a
// device, a pipe, an empty file). Throws std::runtime_error when the file
// cannot be read or `path` no longer names it.
std::string database_in_file(int fd, const std::string& path);

}  // namespace kovo
