// The statements a `kovolink registrar --trace` run sent, read back from
// its trace file, one transaction per document.
#pragma once

#include <filesystem>
#include <vector>

#include "statement_replay.h"

namespace kovo::bench {

// The trace's statements as the engine received them (its UTF-8 texts back
// in Windows-1252), cut into `documents` transactions. The trace leaves
// transaction control out, so the cut relies on the file's documents all
// having the same parts: the statements divide evenly, and each
// transaction must open as a header does (the settings row read, then the
// counter advanced). Throws std::runtime_error otherwise, or when the trace
// holds an error.
std::vector<Transaction> read_trace(const std::filesystem::path& path, int documents);

}  // namespace kovo::bench
