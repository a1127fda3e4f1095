// A TCP relay on 127.0.0.1 that stands for a network between a client and a
// server on this machine: every round trip is lengthened by a set delay
// (the server's bytes are held that long before the client gets them), and
// the exchanges are counted.
//
// A round trip is counted when the server answers after the client has sent
// something since the server last spoke: a request that gets no answer
// (a packet the client sends ahead of a later one) is no round trip, and a
// reply spread over several chunks is one. That is what the latency costs:
// each round trip waits for the whole delay once.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kovo::relay {

struct RelayCounts {
  std::uint64_t round_trips = 0;
  std::uint64_t client_bytes = 0;  // sent by the client, toward the server
  std::uint64_t server_bytes = 0;
  std::uint64_t connections = 0;
};

class LatencyRelay {
 public:
  // Listens on 127.0.0.1 at a free port; each connection it accepts is
  // forwarded to 127.0.0.1:`server_port`. Throws std::system_error when the
  // socket cannot be made.
  explicit LatencyRelay(std::uint16_t server_port);
  // Closes every connection and joins its threads.
  ~LatencyRelay();
  LatencyRelay(const LatencyRelay&) = delete;
  LatencyRelay& operator=(const LatencyRelay&) = delete;

  std::uint16_t port() const;

  // The added round-trip time; applies to bytes read from now on.
  void set_round_trip_delay(std::chrono::microseconds delay);

  RelayCounts counts() const;

  // Once: the first chunk a client sends that `matches` is cut off, as a
  // network that fails at that moment. With `deliver` it reaches the
  // server, and the connection is cut on both sides when the server
  // answers, the answer dropped (so the server has done the work when the
  // client learns of the cut); without, it is dropped and the connection
  // cut at once.
  using ChunkMatch = std::function<bool(std::string_view chunk)>;
  void cut_at(ChunkMatch matches, bool deliver);

  // Once: from the first chunk a client sends that `matches` on, the
  // connection goes silent, as a network that stops forwarding without
  // either side being told: nothing more reaches either end, and both stay
  // connected until the relay ends. With `deliver` that chunk still
  // reaches the server (which then does the work, its answer lost).
  void stall_at(ChunkMatch matches, bool deliver);

  // From now on (or no longer), a new connection is closed as soon as it
  // comes, as a server that cannot be reached; safe to call from a
  // ChunkMatch.
  void refuse_connections(bool on);

  // Keeps what each client sends, one text per connection in the order the
  // connections came (off at first).
  void record_client_bytes(bool on);
  std::vector<std::string> client_streams() const;
  void clear_client_streams();

 private:
  class State;
  std::shared_ptr<State> state_;
};

// The port of the server on 127.0.0.1 that a target text names ("...
// 127.0.0.1:PORT..."), and the same text with the relay's port in its place.
// Both throw std::invalid_argument for a text that names none.
std::uint16_t loopback_port(const std::string& target);
std::string through(const LatencyRelay& relay, const std::string& target);

}  // namespace kovo::relay
