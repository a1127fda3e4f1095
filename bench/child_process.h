// Programs the benchmarks start: the tool, and the baselines that run as
// processes of their own, with the wall and CPU time each took.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kovo::bench {

struct ProcessTimes {
  int status = -1;   // the exit status; -1 when killed by a signal
  double wall = 0;   // seconds, from start to its end
  double cpu = 0;    // seconds of user and system time, the process and its children
};

// Starts `args` (args[0] a path) with standard input from /dev/null and
// standard output and error to `out` and `err` (created or emptied).
// Throws std::system_error when it cannot be started.
pid_t start_process(const std::vector<std::string>& args, const std::filesystem::path& out,
                    const std::filesystem::path& err);

// Waits for `pid`; its exit status, or -1 when a signal ended it.
int wait_process(pid_t pid);

// Starts `args` as start_process does and waits for it, timed.
ProcessTimes run_timed(const std::vector<std::string>& args, const std::filesystem::path& out,
                       const std::filesystem::path& err);

}  // namespace kovo::bench
