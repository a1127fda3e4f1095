// The tool's baseline as a process of its own: runs the transactions of a
// statement file (statement_replay.h) on an SQLite database through the
// engine's C interface, nothing between them.
//
//   kovolink_sqlite_replay DATABASE STATEMENT_FILE
#include <cstdio>
#include <exception>

#include "raw_engine.h"
#include "statement_replay.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DATABASE STATEMENT_FILE\n", argv[0]);
    return 2;
  }
  try {
    const auto engine = kovo::bench::raw_sqlite(argv[1]);
    const int transactions = kovo::bench::replay_transactions(argv[2], *engine);
    std::printf("%d transactions committed\n", transactions);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
    return 1;
  }
}
