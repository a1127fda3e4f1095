// Transactions of statement texts kept in a file: how the baseline process
// gets the texts the tool sent. Each transaction is begun, its statements
// run in order (a query's first row read), and committed.
#pragma once

#include <filesystem>
#include <vector>

#include "raw_engine.h"
#include "statement_log.h"

namespace kovo::bench {

using Transaction = std::vector<LoggedStatement>;

// Throws std::runtime_error when the file cannot be written.
void write_transactions(const std::filesystem::path& path, const std::vector<Transaction>& transactions);

// Reads the file whole, then runs each of its transactions on `engine`;
// returns how many ran. Throws std::runtime_error on a file it did not
// write, and what the engine throws.
int replay_transactions(const std::filesystem::path& path, RawEngine& engine);

}  // namespace kovo::bench
