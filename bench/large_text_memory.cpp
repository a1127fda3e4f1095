// Peak memory of one document whose bulk is one huge text, against its
// size, on each engine: the shape that costs most per byte, every byte of
// the text travelling into a literal, a statement and the engine.
//
//   kovolink_text_memory [MEGABYTES] [KOVOLINK]   (64 MiB unless told)
//
// For each engine at hand (an SQLite file and Firebird's embedded engine;
// the servers of KOVO_TEST_FIREBIRD_SERVER and KOVO_TEST_POSTGRESQL when
// set, as scripts/servers/with-servers.sh sets them):
//   the tool    `kovolink registrar TARGET FILE` on a file holding one
//               document, a header whose obsadicionais is the text: the
//               process's peak resident memory (wait4's ru_maxrss), whole
//               and less that of the same run on a one-line document;
//   the C API   kovo_notas_incluir with that text, in a process of its
//               own: the peak (VmHWM) less the resident memory just before
//               the call, the host's own copy of the text already in it.
// Each against the text's size. The servers' columns are VARCHAR(5000):
// there the statement is refused, after it was composed and sent.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "kovolink.h"

namespace {

long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  const std::string key = std::string(field) + ":";
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  }
  return -1;
}

// Runs the tool and returns its peak resident memory in KiB; -1 when it
// could not be run.
long tool_peak_kib(const std::vector<std::string>& args) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return -1;
  return usage.ru_maxrss;
}

// In a child: the C API call's peak over what was resident before it, in
// KiB, written to `out`.
void capi_child(const std::string& target, std::size_t bytes, const std::filesystem::path& out) {
  std::string text(bytes, 'a');  // the host's own text
  char* err = nullptr;
  kovo_connection* db = kovo_open(target.c_str(), &err);
  long before = -1, after = -1;
  int result = -1;
  if (db != nullptr) {
    kovo_notas nota{};
    nota.numero = 1;
    nota.obsadicionais = text.c_str();
    int32_t id = 0;
    before = status_kib("VmRSS");
    result = kovo_notas_incluir(db, &nota, &id, &err);
    after = status_kib("VmHWM");
    kovo_close(db);
  }
  std::ofstream(out) << before << " " << after << " " << result << " " << (err ? err : "") << "\n";
  kovo_free(err);
}

struct Engine {
  std::string name;
  std::string target;
};

}  // namespace

int main(int argc, char** argv) {
  const long megabytes = argc > 1 ? std::atol(argv[1]) : 64;
  const std::string tool = argc > 2 ? argv[2] : KOVOLINK_EXE;
  const std::size_t bytes = static_cast<std::size_t>(megabytes) * 1024 * 1024 - 4096;
  char pattern[] = "/tmp/kovo-text-memory-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::filesystem::path dir(pattern);
  {
    std::ofstream big(dir / "big.json", std::ios::binary);
    big << "[{\"numero\": 1, \"obsadicionais\": \"" << std::string(bytes, 'a') << "\"}]\n";
    std::ofstream(dir / "small.json") << "[{\"numero\": 1}]\n";
  }
  std::vector<Engine> engines = {{"sqlite file", "sqlite:" + (dir / "t.db").string()},
                                 {"firebird embedded", "firebird:" + (dir / "t.fdb").string()}};
  if (const char* server = std::getenv("KOVO_TEST_FIREBIRD_SERVER")) {
    // firebird://HOST:PORT/?user=...: a database of its own in the folder,
    // which the server's account must reach.
    const std::string text = server;
    const std::size_t query = text.find('?');
    std::string base = text.substr(0, query);
    if (!base.empty() && base.back() == '/') base.pop_back();
    std::filesystem::permissions(dir, std::filesystem::perms::all);
    engines.push_back({"firebird server", base + "/" + (dir / "s.fdb").string() + text.substr(query)});
  }
  if (const char* server = std::getenv("KOVO_TEST_POSTGRESQL")) engines.push_back({"postgresql", server});

  const double mib = static_cast<double>(bytes) / (1024 * 1024);
  std::printf("one document whose bulk is a text of %.1f MiB\n", mib);
  std::fflush(stdout);
  for (const Engine& engine : engines) {
    if (tool_peak_kib({tool, "init", engine.target}) < 0) continue;
    const long small = tool_peak_kib({tool, "registrar", engine.target, (dir / "small.json").string(), "-q"});
    const long big = tool_peak_kib({tool, "registrar", engine.target, (dir / "big.json").string(), "-q"});
    const std::filesystem::path out = dir / "capi.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
      capi_child(engine.target, bytes, out);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    long before = -1, after = -1;
    int result = -1;
    std::ifstream(out) >> before >> after >> result;
    const double kib_per_text = static_cast<double>(bytes) / 1024;
    std::printf("%-18s tool: peak %ld KiB = %.2fx (%.2fx over a one-line document's %ld KiB);"
                " C API call: +%ld KiB = %.2fx over the resident %ld KiB (result %d)\n",
                engine.name.c_str(), big, static_cast<double>(big) / kib_per_text,
                static_cast<double>(big - small) / kib_per_text, small, after - before,
                static_cast<double>(after - before) / kib_per_text, before, result);
    std::fflush(stdout);
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
