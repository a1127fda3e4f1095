// The tool's baseline as a process of its own: runs the transactions of a
// statement file (statement_replay.h) on a database through the engine's
// own C interface, nothing between them.
//
//   kovolink_replay sqlite DATABASE_FILE STATEMENT_FILE
//   kovolink_replay firebird DATABASE_FILE STATEMENT_FILE   (the embedded engine)
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "raw_engine.h"
#include "statement_replay.h"

int main(int argc, char** argv) {
  const std::string engine = argc == 4 ? argv[1] : "";
  if (engine != "sqlite" && engine != "firebird") {
    std::fprintf(stderr, "usage: %s sqlite|firebird DATABASE_FILE STATEMENT_FILE\n", argv[0]);
    return 2;
  }
  try {
    const auto raw = engine == "sqlite" ? kovo::bench::raw_sqlite(argv[2]) : kovo::bench::raw_firebird(argv[2]);
    const int transactions = kovo::bench::replay_transactions(argv[3], *raw);
    std::printf("%d transactions committed\n", transactions);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
    return 1;
  }
}
