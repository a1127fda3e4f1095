// Several writers at once on one server database (the test servers of
// scripts/servers/, reached through the latency relay): N = 1, 2, 4 and 8
// `kovolink registrar` processes, or C hosts (kovolink_capi_writer)
// registering through the C interface, each with its own documents (a
// header and one item each). Every run starts on a fresh database; the runs
// of one delay go round the writer counts in turn, so that the machine's
// other work weighs on every count alike. Per row, over the runs: the
// median of documents registered per second of wall time (first start to
// last exit) and its ratio to the median with one writer; documents
// refused (the goal is none); retries (the writers' "trying again" lines);
// round trips per document (the relay's count over the whole run, the
// processes' attachments included); and whether the NOTAS rows are the
// documents, each once, with no id twice.
//
// usage: kovolink_concurrency KOVOLINK [DOCUMENTS_PER_WRITER] [options]
//   --capi WRITER        run C hosts (kovolink_capi_writer) instead of the tool
//   --delays 0,1,10      the relay's added round-trip times, in ms
//   --writers 1,2,4,8    the writer counts
//   --runs 3             runs of each row
// Run it under scripts/servers/with-servers.sh; a server whose variable is
// unset is left out.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "latency_relay.h"
#include "sql/connection.h"
#include "test_servers.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Run {
  int registered = 0;
  int refused = 0;
  int retries = 0;
  double seconds = 0;
  std::uint64_t round_trips = 0;
  bool rows_right = false;  // every document once, no id twice
};

struct Settings {
  std::string tool;
  std::string capi_writer;  // empty: the tool
  int documents = 40;
  std::vector<int> delays{0, 1, 10};
  std::vector<int> writers{1, 2, 4, 8};
  int runs = 3;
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

std::vector<int> numbers(const std::string& list) {
  std::vector<int> out;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');) out.push_back(std::stoi(item));
  return out;
}

pid_t start(const std::vector<std::string>& args, const fs::path& out) {
  return kovo::bench::start_process(args, out, out.string() + ".err");
}

// The NOTAS rows against the documents: as many as registered, each number
// once, each id once.
bool rows_right(const std::string& target, int registered) {
  const auto connection = kovo::open_connection(target);
  const auto row = connection->query(
      "SELECT COUNT(*), COUNT(DISTINCT NOTAS_ID), COUNT(DISTINCT NOTAS_NUMERO) FROM NOTAS");
  for (int i = 0; i < 3; ++i) {
    if (row->column_value(i).integer != registered) return false;
  }
  return true;
}

Run run_writers(const Settings& s, const std::string& target, kovo::relay::LatencyRelay& relay, const fs::path& dir,
                int writers) {
  const std::string through = kovo::relay::through(relay, target);
  std::vector<std::vector<std::string>> commands;
  for (int w = 0; w < writers; ++w) {
    const int first = w * 100000 + 1;
    if (!s.capi_writer.empty()) {
      commands.push_back({s.capi_writer, through, std::to_string(first), std::to_string(s.documents)});
      continue;
    }
    const fs::path file = dir / ("notas-" + std::to_string(w) + ".json");
    std::ofstream out(file);
    out << "[\n";
    for (int n = 0; n < s.documents; ++n) {
      out << "{\"numero\": " << first + n << ", \"itens\": [{\"refvenda\": \"A\", \"valortot\": 10}]}"
          << (n + 1 < s.documents ? ",\n" : "\n");
    }
    out << "]\n";
    commands.push_back({s.tool, "registrar", through, file.string(), "-v"});
  }
  const std::uint64_t round_trips_before = relay.counts().round_trips;
  const auto began = Clock::now();
  std::vector<pid_t> pids;
  for (int w = 0; w < writers; ++w) pids.push_back(start(commands[w], dir / ("writer-" + std::to_string(w) + ".out")));
  for (const pid_t pid : pids) kovo::bench::wait_process(pid);
  Run run;
  run.seconds = std::chrono::duration<double>(Clock::now() - began).count();
  run.round_trips = relay.counts().round_trips - round_trips_before;
  for (int w = 0; w < writers; ++w) {
    const std::string out = read_all(dir / ("writer-" + std::to_string(w) + ".out"));
    run.registered += count(out, " registered: ");
    run.refused += count(out, ": not registered");
    run.retries += count(out, "; trying again in ");
  }
  run.rows_right = rows_right(target, run.registered);
  return run;
}

// A fresh issuer database on the server; its target, and how to drop it.
std::string fresh_database(const Settings& s, bool firebird, const fs::path& dir, const std::string& name) {
  const std::string target = firebird ? kovo::test::firebird_server_target(dir / "bench.fdb")
                                      : kovo::test::create_postgresql_database(name);
  const int init = kovo::bench::wait_process(start({s.tool, "init", target}, dir / "init.out"));
  if (init != 0) throw std::runtime_error("init failed: " + read_all(dir / "init.out.err"));
  return target;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double load_average() {
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

int measure(const Settings& s, const char* server, int delay_ms) {
  const bool firebird = std::string(server) == "firebird_server";
  std::map<int, std::vector<Run>> runs;
  int status = 0;
  const double load_before = load_average();
  for (int r = 0; r < s.runs; ++r) {
    for (const int writers : s.writers) {
      char pattern[] = "/tmp/kovo-concurrency-XXXXXX";
      const fs::path dir = ::mkdtemp(pattern);
      const std::string name = "kovo_concurrency_" + std::to_string(::getpid());
      try {
        const std::string target = fresh_database(s, firebird, dir, name);
        {
          kovo::relay::LatencyRelay relay(kovo::relay::loopback_port(target));
          relay.set_round_trip_delay(std::chrono::milliseconds(delay_ms));
          runs[writers].push_back(run_writers(s, target, relay, dir, writers));
        }
        if (!firebird) kovo::test::drop_postgresql_database(target);
      } catch (const std::exception& error) {
        std::fprintf(stderr, "%s, %d ms, %d writers: %s\n", server, delay_ms, writers, error.what());
        status = 1;
      }
      std::error_code ignored;
      fs::remove_all(dir, ignored);
    }
  }
  const double load_after = load_average();
  double one = 0;
  for (const int writers : s.writers) {
    const std::vector<Run>& done = runs[writers];
    if (done.empty()) continue;
    std::vector<double> rates;
    int refused = 0, retries = 0, registered = 0;
    std::uint64_t round_trips = 0;
    bool right = true;
    for (const Run& run : done) {
      rates.push_back(run.registered / run.seconds);
      refused += run.refused;
      retries += run.retries;
      registered += run.registered;
      round_trips += run.round_trips;
      right = right && run.rows_right;
    }
    const double rate = median(rates);
    if (writers == s.writers.front()) one = rate;
    std::string each;
    for (const double r : rates) each += (each.empty() ? "" : " ") + std::to_string(static_cast<int>(r + 0.5));
    std::printf("%-16s %4d ms %7d %8.1f %6.2f %8d %8d %8.1f %6s  %-18s load %.1f-%.1f\n", server, delay_ms, writers,
                rate, one > 0 ? rate / one : 0.0, refused, retries,
                registered ? static_cast<double>(round_trips) / registered : 0.0, right ? "yes" : "NO", each.c_str(),
                load_before, load_after);
    std::fflush(stdout);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--capi" && has_value) {
      s.capi_writer = fs::absolute(argv[++i]).string();
    } else if (arg == "--delays" && has_value) {
      s.delays = numbers(argv[++i]);
    } else if (arg == "--writers" && has_value) {
      s.writers = numbers(argv[++i]);
    } else if (arg == "--runs" && has_value) {
      s.runs = std::max(1, std::atoi(argv[++i]));
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.empty() || positional.size() > 2 || s.writers.empty()) {
    std::fprintf(stderr,
                 "usage: %s KOVOLINK [DOCUMENTS_PER_WRITER] [--capi WRITER] [--delays 0,1,10] "
                 "[--writers 1,2,4,8] [--runs 3]\n",
                 argv[0]);
    return 2;
  }
  s.tool = fs::absolute(positional[0]).string();
  if (positional.size() > 1) s.documents = std::max(1, std::atoi(positional[1].c_str()));
  std::printf("%s, %d documents a writer, median of %d runs\n",
              s.capi_writer.empty() ? "kovolink registrar" : "C hosts (kovolink_capi_writer)", s.documents, s.runs);
  std::printf("%-16s %7s %7s %8s %6s %8s %8s %8s %6s  %-18s %s\n", "server", "delay", "writers", "docs/s", "ratio",
              "refused", "retries", "trips/doc", "rows", "each run", "");
  int status = 0;
  for (const char* server : {"firebird_server", "postgresql"}) {
    const bool firebird = std::string(server) == "firebird_server";
    if (!std::getenv(firebird ? "KOVO_TEST_FIREBIRD_SERVER" : "KOVO_TEST_POSTGRESQL")) continue;
    for (const int delay_ms : s.delays) status |= measure(s, server, delay_ms);
  }
  return status;
}
