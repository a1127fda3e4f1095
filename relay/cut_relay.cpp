// A relay for programs that cannot host one (Windows programs under Wine,
// a tool run from a script): forwards 127.0.0.1 connections to a test
// server and cuts the first at its first document's commit, as a network
// that fails at that moment.
//
//   kovo_cut_relay firebird|postgresql SERVER_PORT delivered|dropped
//
// Prints the port it listens on, then relays until its standard input
// ends. "delivered": the commit reaches the server and its answer is lost;
// "dropped": the commit is lost on its way.
#include <cstdint>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "commit_match.h"
#include "latency_relay.h"

int main(int argc, char** argv) {
  const std::string_view usage = "usage: kovo_cut_relay firebird|postgresql SERVER_PORT delivered|dropped\n";
  if (argc != 4) {
    std::cerr << usage;
    return 2;
  }
  const std::string_view engine = argv[1], mode = argv[3];
  if ((engine != "firebird" && engine != "postgresql") || (mode != "delivered" && mode != "dropped")) {
    std::cerr << usage;
    return 2;
  }
  try {
    const int port = std::stoi(argv[2]);
    if (port < 1 || port > 65535) throw std::invalid_argument("port");
    kovo::relay::LatencyRelay relay(static_cast<std::uint16_t>(port));
    relay.cut_at(kovo::relay::document_commit(engine == "firebird"), mode == "delivered");
    std::cout << relay.port() << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
    }
  } catch (const std::exception& e) {
    std::cerr << "kovo_cut_relay: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
