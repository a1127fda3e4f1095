// Invoices across a network: the sample invoice registered on the test
// servers (scripts/servers/) through a latency relay on 127.0.0.1 that adds
// a round-trip time of D = 0, 1 or 10 ms, by the library and by the
// same-text baseline written the straightforward way (prepare, execute,
// fetch, free for every statement). Per invoice: statements sent (begin
// and commit included), round trips, wall time. Each iteration is one
// invoice in one transaction; the written tables are reset, untimed and
// without delay, before each benchmark.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "bench_databases.h"
#include "drivers/firebird_database.h"
#include "invoice_fixture.h"
#include "invoice_runs.h"
#include "latency_relay.h"
#include "statement_log.h"

namespace kovo::bench {
namespace {

enum class Side { Library, Baseline };

// A server named by the environment as the test scripts name it:
// "firebird://127.0.0.1:PORT/?OPTIONS".
struct ServerAddress {
  std::string prefix;  // up to and with the host's ":"
  int port = 0;
  std::string options;  // from "?" on, or empty
};

ServerAddress parse_server(const std::string& url) {
  const std::size_t host = url.find("//");
  const std::size_t colon = url.find(':', host == std::string::npos ? 0 : host + 2);
  const std::size_t slash = url.find('/', colon == std::string::npos ? 0 : colon);
  if (host == std::string::npos || colon == std::string::npos || slash == std::string::npos) {
    throw std::runtime_error("not a server address: " + url);
  }
  const std::size_t question = url.find('?');
  return {url.substr(0, colon + 1), std::atoi(url.substr(colon + 1, slash - colon - 1).c_str()),
          question == std::string::npos ? std::string() : url.substr(question)};
}

// The two databases of one server, each reached through the same relay.
class ServerPair {
 public:
  explicit ServerPair(const ServerAddress& server) : relay_(static_cast<std::uint16_t>(server.port)) {
    const auto on = [&](int port, const char* file) {
      return server.prefix + std::to_string(port) + "/" + (dir_.path() / file).string() + server.options;
    };
    const std::string schema = schema_text(Engine::Firebird);
    create_firebird_database(on(server.port, "library.fdb"), schema, {.forced_writes = false}).reset();
    create_firebird_database(on(server.port, "baseline.fdb"), schema, {.forced_writes = false}).reset();
    library_ = open_connection(on(relay_.port(), "library.fdb"));
    const std::string baseline = on(relay_.port(), "baseline.fdb");
    baseline_ = raw_firebird(baseline.substr(baseline.find(':') + 1));
    run_all(*library_, seed_statements());
    run_all(*baseline_, seed_statements());
  }

  relay::LatencyRelay& relay() { return relay_; }
  Connection& library() { return *library_; }
  RawEngine& baseline() { return *baseline_; }

 private:
  ScratchDir dir_;
  relay::LatencyRelay relay_;
  std::unique_ptr<Connection> library_;
  std::unique_ptr<RawEngine> baseline_;
};

constexpr const char* kFirebirdServer = "KOVO_TEST_FIREBIRD_SERVER";

std::unique_ptr<ServerPair>& firebird_pair() {
  static std::unique_ptr<ServerPair> pair;
  return pair;
}

void BM_InvoiceAcrossNetwork(benchmark::State& state, Side side, int delay_ms) {
  const char* server = std::getenv(kFirebirdServer);
  if (!server || !*server) {
    state.SkipWithError("KOVO_TEST_FIREBIRD_SERVER is unset (scripts/servers/with-servers.sh starts the server)");
    for (auto _ : state) {
    }
    return;
  }
  if (!firebird_pair()) firebird_pair() = std::make_unique<ServerPair>(parse_server(server));
  ServerPair& pair = *firebird_pair();
  relay::LatencyRelay& relay = pair.relay();

  relay.set_round_trip_delay(std::chrono::microseconds(0));
  if (side == Side::Library) {
    run_all(pair.library(), reset_statements());
  } else {
    run_all(pair.baseline(), reset_statements());
  }
  relay.set_round_trip_delay(std::chrono::milliseconds(delay_ms));

  StatementLog log(pair.library());
  const std::vector<InvoiceStatements>& batch = captured_batch();
  std::size_t next = 0;
  double statements = 0;
  double round_trips = 0;
  double wall = 0;
  for (auto _ : state) {
    const std::uint64_t before = relay.counts().round_trips;
    const auto start = std::chrono::steady_clock::now();
    if (side == Side::Library) {
      log.statements.clear();
      library_invoice(log);
      statements += static_cast<double>(log.statements.size() + 2);
    } else {
      baseline_invoice(pair.baseline(), batch[next]);
      statements += static_cast<double>(batch[next].size() + 2);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    wall += seconds;
    round_trips += static_cast<double>(relay.counts().round_trips - before);
    ++next;
  }
  relay.set_round_trip_delay(std::chrono::microseconds(0));
  const double invoices = static_cast<double>(next);
  state.counters["statements"] = statements / invoices;
  state.counters["round_trips"] = round_trips / invoices;
  state.counters["ms_per_invoice"] = wall / invoices * 1e3;
}

const int registered = [] {
  for (const int delay : {0, 1, 10}) {
    for (const Side side : {Side::Library, Side::Baseline}) {
      const std::string name = std::string("network/firebird_server/") +
                               (side == Side::Library ? "library" : "baseline") + "/D=" + std::to_string(delay) +
                               "ms";
      benchmark::RegisterBenchmark(name.c_str(), BM_InvoiceAcrossNetwork, side, delay)
          ->UseManualTime()
          ->Iterations(delay >= 10 ? 5 : delay >= 1 ? 10 : kBatch)
          ->Repetitions(1)
          ->Unit(benchmark::kMillisecond);
    }
  }
  return 0;
}();

}  // namespace

void release_network_databases() { firebird_pair().reset(); }

}  // namespace kovo::bench
