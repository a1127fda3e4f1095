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
#include "sql/database_error.h"
#include "sql/schema_loader.h"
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

constexpr std::string_view kLoopback = "127.0.0.1:";

// A server's URL split around its port and around the database that
// follows the first "/" after it.
struct ServerUrl {
  std::string before_port;
  int port = 0;
  std::string before_database;  // from the port's end up to and with "/"
  std::string after_database;   // from "?" on, or empty

  explicit ServerUrl(const std::string& url) {
    const std::size_t at = url.find(kLoopback);
    const std::size_t slash = at == std::string::npos ? at : url.find('/', at);
    if (slash == std::string::npos) throw std::runtime_error("not a server on 127.0.0.1: " + url);
    const std::size_t port_at = at + kLoopback.size();
    before_port = url.substr(0, port_at);
    port = std::atoi(url.substr(port_at, slash - port_at).c_str());
    std::size_t port_end = port_at;
    while (url[port_end] >= '0' && url[port_end] <= '9') ++port_end;
    before_database = url.substr(port_end, slash + 1 - port_end);
    const std::size_t question = url.find('?', slash);
    if (question != std::string::npos) after_database = url.substr(question);
  }
  std::string with(int at_port, const std::string& database) const {
    return before_port + std::to_string(at_port) + before_database + database + after_database;
  }
};

std::string database_name(Server server, const char* side) {
  return server == Server::Firebird ? std::string(side) + ".fdb" : std::string("kovo_bench_") + side;
}

// The two databases of one server, made directly on it, and reached
// through the same relay by the library and by the baseline.
class ServerPair {
 public:
  ServerPair(Server server, const std::string& url) : server_(server), url_(url), relay_(static_cast<std::uint16_t>(url_.port)) {
    if (server == Server::Firebird) {
      const std::string schema = schema_text(Engine::Firebird);
      for (const std::string& name : names_) {
        create_firebird_database(url_.with(url_.port, (dir_.path() / name).string()), schema, {.forced_writes = false}).reset();
      }
      library_ = open_connection(url_.with(relay_.port(), (dir_.path() / names_[0]).string()));
      const std::string baseline = url_.with(relay_.port(), (dir_.path() / names_[1]).string());
      baseline_ = raw_firebird(baseline.substr(baseline.find(':') + 1));
    } else {
      const auto statements = split_statements(schema_file("postgresql.sql"));
      auto admin = open_connection(url);
      for (const std::string& name : names_) {
        admin->execute("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
        admin->execute("CREATE DATABASE " + name + " ENCODING 'WIN1252' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0");
        run_all(*open_connection(url_.with(url_.port, name)), statements);
      }
      library_ = open_connection(url_.with(relay_.port(), names_[0]));
      baseline_ = raw_postgresql(url_.with(relay_.port(), names_[1]));
    }
    run_all(*library_, seed_statements());
    run_all(*baseline_, seed_statements());
  }
  ~ServerPair() {
    library_.reset();
    baseline_.reset();
    if (server_ == Server::Postgresql) {
      try {
        auto admin = open_connection(url_.with(url_.port, "postgres"));
        for (const std::string& name : names_) admin->execute("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
      } catch (const DatabaseError&) {
        // The server's test folder goes with it when the script stops it.
      }
    }
  }

  relay::LatencyRelay& relay() { return relay_; }
  Connection& library() { return *library_; }
  RawEngine& baseline() { return *baseline_; }

 private:
  Server server_;
  ServerUrl url_;
  const std::string names_[2] = {database_name(server_, "library"), database_name(server_, "baseline")};
  ScratchDir dir_;
  relay::LatencyRelay relay_;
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
  if (!made) made = std::make_unique<ServerPair>(server, url);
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
  for (const Server server : {Server::Firebird, Server::Postgresql}) {
  for (const int delay : {0, 1, 10}) {
    for (const Side side : {Side::Library, Side::Baseline}) {
      const std::string name = std::string("network/") + server_name(server) + "/" +
                               (side == Side::Library ? "library" : "baseline") + "/D=" + std::to_string(delay) +
                               "ms";
      benchmark::RegisterBenchmark(name.c_str(), BM_InvoiceAcrossNetwork, server, side, delay)
          ->UseManualTime()
          ->Iterations(delay >= 10 ? 5 : delay >= 1 ? 10 : kBatch)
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
