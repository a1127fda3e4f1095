// An anonymous temporary file for the tool's spool: made in the folder
// TMPDIR names (TMP, then TEMP, on Windows), or /tmp when it is unset or
// empty, with no name any other process can open, and gone when closed or
// when the process ends.
#pragma once

#include <cstdio>
#include <string>

namespace kovo::cli {

// The folder the next temporary file goes to.
std::string temporary_folder();

// Opens a new anonymous file for reading and writing in
// temporary_folder(). Throws std::runtime_error naming the folder when it
// cannot be made there.
std::FILE* anonymous_temporary_file();

}  // namespace kovo::cli
