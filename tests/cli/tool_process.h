// Runs the built kovolink executable as a separate process, as a user
// would, and collects its exit status and output.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace kovo::test {

struct ToolRun {
  int status = -1;  // exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
  // Both together, for what may go to either.
  std::string output() const { return out + err; }
};

void write_file(const std::filesystem::path& path, const std::string& text);
// Whether `text` holds `part`, and how many times (overlapping ones too).
bool contains(const std::string& text, const std::string& part);
std::size_t occurrences(const std::string& text, const std::string& part);
std::string read_file(const std::filesystem::path& path);

// Runs `kovolink ARGS...` in `cwd`, with `input` on its standard input.
// `shell_prefix` runs first in the same shell ("ulimit -f 64 && ").
ToolRun run_tool(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                 const std::string& input = {}, const std::string& shell_prefix = {});

// Runs `script` with bash in `cwd`, $KOVOLINK naming the built tool, so
// that a test can give it standard input as a pipe, a FIFO, a process
// substitution or a file read part-way.
ToolRun run_shell(const std::string& script, const std::filesystem::path& cwd);

// kovolink running beside the test: its standard output is a pipe the
// test reads (or closes), or the file `output` when one is named; its
// standard error goes to a file, its standard input is empty.
class ToolProcess {
 public:
  ToolProcess(const std::vector<std::string>& args, const std::filesystem::path& cwd,
              const std::string& output = {});
  ~ToolProcess();
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;

  // The next line of standard output, without its line end; empty at the end.
  std::string read_line();
  // Closes the test's end of the pipe: the tool's next write fails.
  void close_output();
  void signal(int number);
  // Reads standard output to its end and waits for the exit.
  ToolRun finish();

 private:
  int pid_ = -1;
  int out_ = -1;
  std::filesystem::path err_path_;
  std::string pending_;  // read but not yet returned
};

}  // namespace kovo::test
