#include "tool_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <utility>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kovo::test {
namespace {

std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ToolRun run_tool(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                 const std::string& input, const std::string& shell_prefix) {
  const auto in = cwd / ".tool-stdin";
  const auto out = cwd / ".tool-stdout";
  const auto err = cwd / ".tool-stderr";
  std::ofstream(in, std::ios::binary) << input;
  std::string command = "cd " + shell_quoted(cwd.string()) + " && " + shell_prefix + shell_quoted(KOVOLINK_EXE);
  for (const std::string& arg : args) {
    command += ' ';  // not `" " + ...`, which GCC 12 at -O3 misreads as an overlapping copy
    command += shell_quoted(arg);
  }
  command += " <" + shell_quoted(in.string()) + " >" + shell_quoted(out.string()) + " 2>" +
             shell_quoted(err.string());
  const int raw = std::system(command.c_str());
  if (raw == -1) throw std::runtime_error("cannot start a shell");
  ToolRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = read_file(out);
  run.err = read_file(err);
  std::filesystem::remove(in);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return run;
}

ToolRun run_shell(const std::string& script, const std::filesystem::path& cwd) {
  const auto body = cwd / ".tool-script";
  const auto out = cwd / ".tool-stdout";
  const auto err = cwd / ".tool-stderr";
  std::ofstream(body, std::ios::binary) << script;
  const std::string command = "cd " + shell_quoted(cwd.string()) + " && KOVOLINK=" + shell_quoted(KOVOLINK_EXE) +
                              " bash " + shell_quoted(body.string()) + " </dev/null >" + shell_quoted(out.string()) +
                              " 2>" + shell_quoted(err.string());
  const int raw = std::system(command.c_str());
  if (raw == -1) throw std::runtime_error("cannot start a shell");
  ToolRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = read_file(out);
  run.err = read_file(err);
  for (const auto& path : {body, out, err}) std::filesystem::remove(path);
  return run;
}

ToolProcess::ToolProcess(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                         const std::string& output) {
  static int serial = 0;
  err_path_ = cwd / (".tool-stderr-" + std::to_string(++serial));
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) throw std::runtime_error("pipe");
  std::vector<std::string> argv_texts{KOVOLINK_EXE};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& text : argv_texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  const std::string err_path = err_path_.string();
  const std::string dir = cwd.string();
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int out = output.empty() ? pipe_ends[1] : ::open(output.c_str(), O_WRONLY);
    if (in < 0 || err < 0 || out < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::close(pipe_ends[0]);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipe_ends[1]);
  out_ = pipe_ends[0];
}

ToolProcess::~ToolProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  close_output();
  std::error_code ignored;
  std::filesystem::remove(err_path_, ignored);
}

std::string ToolProcess::read_line() {
  for (;;) {
    const auto end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    char buffer[256];
    const ssize_t got = out_ < 0 ? 0 : ::read(out_, buffer, sizeof buffer);
    if (got <= 0) return std::exchange(pending_, std::string());
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
}

void ToolProcess::close_output() {
  if (out_ >= 0) ::close(std::exchange(out_, -1));
}

void ToolProcess::signal(int number) { ::kill(pid_, number); }

ToolRun ToolProcess::finish() {
  ToolRun run;
  run.out = std::exchange(pending_, std::string());
  char buffer[4096];
  ssize_t got;
  while (out_ >= 0 && (got = ::read(out_, buffer, sizeof buffer)) > 0) run.out.append(buffer, static_cast<std::size_t>(got));
  int raw = 0;
  ::waitpid(std::exchange(pid_, -1), &raw, 0);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.err = read_file(err_path_);
  return run;
}

}  // namespace kovo::test
