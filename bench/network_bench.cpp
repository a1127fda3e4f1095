// Invoices across a network: the sample invoice registered on the test
// servers (scripts/servers/) through a latency relay on 127.0.0.1 that adds
// a round-trip time of D = 0, 1 or 10 ms, by the library and by the
// same-text baseline written the straightforward way (prepare, execute,
// fetch, free for every statement). Per invoice: statements sent (begin
// and commit included), round trips, wall time. Each iteration is one
// invoice in one transaction; the written tables are reset, untimed and
// without delay, before each benchmark. The wall time is the median
// invoice's; round trips and statements are the mean (they do not vary).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_databases.h"
#include "drivers/firebird_database.h"
#include "invoice_fixture.h"
#include "invoice_runs.h"
#include "latency_relay.h"
#include "sql/schema_loader.h"
#include "test_servers.h"
#include "statement_log.h"

namespace kovo::bench {
namespace {

enum class Side { Library, Baseline };
enum class Server { Firebird, Postgresql };

const char* server_name(Server server) { return server == Server::Firebird ? "firebird_server" : "postgresql"; }
// The variables that scripts/servers/with-servers.sh sets:
//   firebird://127.0.0.1:PORT/?OPTIONS and postgresql://USER:PASSWORD@127.0.0.1:PORT/DB
const char* server_variable(Server server) {
  return server == Server::Firebird ? "KOVO_TEST_FIREBIRD_SERVER" : "KOVO_TEST_POSTGRESQL";
}

// The two databases of one server, made directly on it, and reached
// through the same relay by the library and by the baseline.
class ServerPair {
 public:
  explicit ServerPair(Server server) {
    if (server == Server::Firebird) {
      const std::string schema = schema_text(Engine::Firebird);
      for (int i = 0; i < 2; ++i) {
        targets_[i] = test::firebird_server_target(dir_.path() / (std::string(kSides[i]) + ".fdb"));
        create_firebird_database(targets_[i], schema, {.forced_writes = false}).reset();
      }
    } else {
      const auto statements = split_statements(schema_file("postgresql.sql"));
      for (int i = 0; i < 2; ++i) {
        targets_[i] = dir_.postgresql_database(kSides[i]);
        run_all(*open_connection(targets_[i]), statements);
      }
    }
    relay_ = std::make_unique<relay::LatencyRelay>(relay::loopback_port(targets_[0]));
    library_ = open_connection(relay::through(*relay_, targets_[0]));
    const std::string baseline = relay::through(*relay_, targets_[1]);
    baseline_ = server == Server::Firebird ? raw_firebird(baseline.substr(baseline.find(':') + 1))
                                           : raw_postgresql(baseline);
    run_all(*library_, seed_statements());
    run_all(*baseline_, seed_statements());
  }

  relay::LatencyRelay& relay() { return *relay_; }
  Connection& library() { return *library_; }
  RawEngine& baseline() { return *baseline_; }

 private:
  static constexpr const char* kSides[2] = {"library", "baseline"};
  ScratchDir dir_;  // goes last, dropping the PostgreSQL databases
  std::string targets_[2];
  std::unique_ptr<relay::LatencyRelay> relay_;
  std::unique_ptr<Connection> library_;
  std::unique_ptr<RawEngine> baseline_;
};

std::map<Server, std::unique_ptr<ServerPair>>& pairs() {
  static std::map<Server, std::unique_ptr<ServerPair>> made;
  return made;
}

void BM_InvoiceAcrossNetwork(benchmark::State& state, Server server, Side side, int delay_ms) {
  const char* url = std::getenv(server_variable(server));
  if (!url || !*url) {
    const std::string reason = std::string(server_variable(server)) + " is unset (scripts/servers/with-servers.sh starts the server)";
    state.SkipWithError(reason.c_str());
    for (auto _ : state) {
    }
    return;
  }
  std::unique_ptr<ServerPair>& made = pairs()[server];
  if (!made) made = std::make_unique<ServerPair>(server);
  ServerPair& pair = *made;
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
  std::vector<double> walls;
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
    walls.push_back(seconds);
    round_trips += static_cast<double>(relay.counts().round_trips - before);
    ++next;
  }
  relay.set_round_trip_delay(std::chrono::microseconds(0));
  const double invoices = static_cast<double>(next);
  state.counters["statements"] = statements / invoices;
  state.counters["round_trips"] = round_trips / invoices;
  // The median: a burst of other work on the machine moves one invoice,
  // not the figure.
  std::sort(walls.begin(), walls.end());
  state.counters["ms_per_invoice"] = walls[walls.size() / 2] * 1e3;
}

// The path alone: one byte sent and echoed back through the relay by a
// thread on 127.0.0.1, per iteration: what a round trip costs at D on this
// machine with no server work, against which the invoices' times can be
// read.
void BM_RelayRoundTrip(benchmark::State& state, int delay_ms) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    state.SkipWithError("no echo socket");
    for (auto _ : state) {
    }
    return;
  }
  std::thread echo([listener] {
    const int peer = ::accept(listener, nullptr, nullptr);
    char byte;
    while (peer >= 0 && ::recv(peer, &byte, 1, 0) == 1 && ::send(peer, &byte, 1, MSG_NOSIGNAL) == 1) {
    }
    if (peer >= 0) ::close(peer);
  });
  {
    relay::LatencyRelay relay(ntohs(address.sin_port));
    relay.set_round_trip_delay(std::chrono::milliseconds(delay_ms));
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to = address;
    to.sin_port = htons(relay.port());
    const int on = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (::connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) state.SkipWithError("no relay");
    char byte = 'x';
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      if (::send(client, &byte, 1, MSG_NOSIGNAL) != 1 || ::recv(client, &byte, 1, 0) != 1) {
        state.SkipWithError("echo failed");
        break;
      }
      state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    ::close(client);
  }
  echo.join();
  ::close(listener);
}

const int registered = [] {
  for (const int delay : {0, 1, 10}) {
    benchmark::RegisterBenchmark(("network/relay_round_trip/D=" + std::to_string(delay) + "ms").c_str(),
                                 BM_RelayRoundTrip, delay)
        ->UseManualTime()
        ->Iterations(delay >= 10 ? 50 : 200)
        ->Repetitions(1)
        ->Unit(benchmark::kMillisecond);
  }
  for (const Server server : {Server::Firebird, Server::Postgresql}) {
  for (const int delay : {0, 1, 10}) {
    for (const Side side : {Side::Library, Side::Baseline}) {
      const std::string name = std::string("network/") + server_name(server) + "/" +
                               (side == Side::Library ? "library" : "baseline") + "/D=" + std::to_string(delay) +
                               "ms";
      benchmark::RegisterBenchmark(name.c_str(), BM_InvoiceAcrossNetwork, server, side, delay)
          ->UseManualTime()
          ->Iterations(delay >= 10 ? 9 : delay >= 1 ? 15 : kBatch)
          ->Repetitions(1)
          ->Unit(benchmark::kMillisecond);
    }
  }
  }
  return 0;
}();

}  // namespace

void release_network_databases() { pairs().clear(); }

}  // namespace kovo::bench
