// Several `kovolink registrar` processes at once on one server database
// (the test servers of scripts/servers/, reached through the latency relay
// at 0 and 1 ms a round trip): N = 1, 2, 4 and 8 tools, each with its own
// file of documents (a header and one item each). Per row: documents
// registered per second of wall time (first start to last exit), documents
// refused (the goal is none), and retries (the tools' "trying again" lines).
//
// usage: kovolink_concurrency KOVOLINK [DOCUMENTS_PER_TOOL]
// Run it under scripts/servers/with-servers.sh; a server whose variable is
// unset is left out.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "latency_relay.h"
#include "test_servers.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Row {
  int registered = 0;
  int refused = 0;
  int retries = 0;
  double seconds = 0;
};

int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

pid_t start(const std::vector<std::string>& args, const fs::path& out) {
  return kovo::bench::start_process(args, out, out.string() + ".err");
}

int wait_for(pid_t pid) { return kovo::bench::wait_process(pid); }

Row run_tools(const std::string& tool, const std::string& target, const fs::path& dir, int tools, int documents) {
  const int init = wait_for(start({tool, "init", target}, dir / "init.out"));
  if (init != 0) throw std::runtime_error("init failed: " + read_all(dir / "init.out.err"));
  std::vector<pid_t> pids;
  for (int t = 0; t < tools; ++t) {
    const fs::path file = dir / ("notas-" + std::to_string(t) + ".json");
    std::ofstream out(file);
    out << "[\n";
    for (int n = 1; n <= documents; ++n) {
      out << "{\"numero\": " << t * 100000 + n << ", \"itens\": [{\"refvenda\": \"A\", \"valortot\": 10}]}"
          << (n < documents ? ",\n" : "\n");
    }
    out << "]\n";
  }
  const auto began = Clock::now();
  for (int t = 0; t < tools; ++t) {
    pids.push_back(start({tool, "registrar", target, (dir / ("notas-" + std::to_string(t) + ".json")).string(), "-v"},
                         dir / ("tool-" + std::to_string(t) + ".out")));
  }
  for (const pid_t pid : pids) wait_for(pid);
  Row row;
  row.seconds = std::chrono::duration<double>(Clock::now() - began).count();
  for (int t = 0; t < tools; ++t) {
    const std::string out = read_all(dir / ("tool-" + std::to_string(t) + ".out"));
    row.registered += count(out, " registered: ");
    row.refused += count(out, ": not registered");
    row.retries += count(out, "; trying again in ");
  }
  return row;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s KOVOLINK [DOCUMENTS_PER_TOOL]\n", argv[0]);
    return 2;
  }
  const std::string tool = fs::absolute(argv[1]).string();
  const int documents = argc > 2 ? std::atoi(argv[2]) : 40;
  std::printf("%-16s %6s %6s %10s %8s %8s %8s %8s\n", "server", "delay", "tools", "documents", "seconds", "docs/s",
              "refused", "retries");
  int status = 0;
  for (const char* server : {"firebird_server", "postgresql"}) {
    const bool firebird = std::string(server) == "firebird_server";
    if (!std::getenv(firebird ? "KOVO_TEST_FIREBIRD_SERVER" : "KOVO_TEST_POSTGRESQL")) continue;
    for (const int delay_ms : {0, 1}) {
      for (const int tools : {1, 2, 4, 8}) {
        char pattern[] = "/tmp/kovo-concurrency-XXXXXX";
        const fs::path dir = ::mkdtemp(pattern);
        const std::string name = "kovo_concurrency_" + std::to_string(::getpid());
        try {
          const std::string direct = firebird ? kovo::test::firebird_server_target(dir / "bench.fdb")
                                              : kovo::test::create_postgresql_database(name);
          kovo::relay::LatencyRelay relay(kovo::relay::loopback_port(direct));
          relay.set_round_trip_delay(std::chrono::milliseconds(delay_ms));
          const Row row = run_tools(tool, kovo::relay::through(relay, direct), dir, tools, documents);
          std::printf("%-16s %4d ms %6d %10d %8.2f %8.1f %8d %8d\n", server, delay_ms, tools, tools * documents,
                      row.seconds, row.registered / row.seconds, row.refused, row.retries);
          std::fflush(stdout);
          if (!firebird) kovo::test::drop_postgresql_database(direct);
        } catch (const std::exception& error) {
          std::fprintf(stderr, "%s, %d ms, %d tools: %s\n", server, delay_ms, tools, error.what());
          status = 1;
        }
        std::error_code ignored;
        fs::remove_all(dir, ignored);
      }
    }
  }
  return status;
}
