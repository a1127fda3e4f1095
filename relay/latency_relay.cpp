#include "latency_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace kovo::relay {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

void no_delay(int fd) {
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

class LatencyRelay::State {
 public:
  struct Chunk {
    Clock::time_point due;
    std::string bytes;  // empty: the sender closed its side
  };

  // One direction of one connection: a reader that stamps each chunk with
  // the time it may leave, and a writer that sends it then.
  struct Direction {
    int from = -1;
    int to = -1;
    bool from_client = false;
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Chunk> queue;
    bool stopping = false;
    std::thread reader;
    std::thread writer;
  };

  struct Link {
    int client = -1;
    int server = -1;
    std::atomic<bool> awaiting_answer{false};
    std::atomic<bool> cut_at_answer{false};  // the server's next bytes are dropped, and the link cut
    std::atomic<bool> stalled{false};        // every byte from now on is dropped, the link kept
    std::size_t stream = 0;  // index into streams when recording
    Direction up;            // client to server
    Direction down;
  };

  int listener = -1;
  std::uint16_t server_port = 0;
  std::uint16_t port = 0;
  std::atomic<long long> delay_us{0};
  std::atomic<bool> stopping{false};
  std::atomic<std::uint64_t> round_trips{0}, client_bytes{0}, server_bytes{0}, connections{0};

  std::mutex links_mutex;
  std::list<Link> links;

  std::atomic<bool> refusing{false};  // new connections are closed at once

  struct Cut {
    bool deliver = false;
    bool stall = false;  // silence rather than a cut
  };
  std::mutex cut_mutex;
  LatencyRelay::ChunkMatch cut_match;  // empty: nothing to cut
  Cut cut_kind;

  // Whether this chunk from the client is where the connection is cut or
  // stalled (once), and how.
  std::optional<Cut> cut_here(const char* data, std::size_t size) {
    std::lock_guard lock(cut_mutex);
    if (!cut_match || !cut_match(std::string_view(data, size))) return std::nullopt;
    cut_match = nullptr;
    return cut_kind;
  }

  mutable std::mutex streams_mutex;
  bool recording = false;
  std::vector<std::string> streams;

  std::thread acceptor;

  void accept_loop() {
    for (;;) {
      pollfd p{listener, POLLIN, 0};
      const int ready = ::poll(&p, 1, 50);
      if (stopping) return;
      if (ready <= 0) continue;
      const int client = ::accept(listener, nullptr, nullptr);
      if (client < 0) continue;
      if (refusing) {
        ::close(client);
        continue;
      }
      const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const sockaddr_in target = loopback(server_port);
      if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        if (server >= 0) ::close(server);
        ::close(client);
        continue;
      }
      no_delay(client);
      no_delay(server);
      start_link(client, server);
    }
  }

  void start_link(int client, int server) {
    std::lock_guard lock(links_mutex);
    Link& link = links.emplace_back();
    link.client = client;
    link.server = server;
    {
      std::lock_guard streams_lock(streams_mutex);
      link.stream = streams.size();
      streams.emplace_back();
    }
    ++connections;
    link.up.from = client;
    link.up.to = server;
    link.up.from_client = true;
    link.down.from = server;
    link.down.to = client;
    for (Direction* d : {&link.up, &link.down}) {
      d->reader = std::thread([this, &link, d] { read_loop(link, *d); });
      if (!d->from_client) d->writer = std::thread([this, d] { write_loop(*d); });
    }
  }

  void read_loop(Link& link, Direction& d) {
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::recv(d.from, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      // The whole delay is added on the answers' way: a round trip costs
      // it once either way, and one timed wait per round trip, rather
      // than two, keeps the scheduler's lateness out of the figures. What
      // the client sends goes on at once, from this thread.
      const Clock::time_point due = Clock::now() + std::chrono::microseconds(delay_us.load());
      if (link.stalled) {
        // Silence: read and dropped, so that neither side is stopped by
        // full buffers and neither learns of the end.
        if (n <= 0) return;
        continue;
      }
      if (n > 0) note(link, d, buffer, static_cast<std::size_t>(n));
      if (d.from_client) {
        if (const auto cut = n > 0 ? cut_here(buffer, static_cast<std::size_t>(n)) : std::nullopt) {
          if (cut->stall) {
            // Silent before the chunk leaves, so that no answer to it
            // can slip through.
            link.stalled = true;
            if (cut->deliver) write_all(d.to, buffer, static_cast<std::size_t>(n));
            continue;
          }
          if (cut->deliver) {
            // Cut once the server has answered, so that it has done what
            // it was asked; the answer itself never reaches the client.
            link.cut_at_answer = true;
            write_all(d.to, buffer, static_cast<std::size_t>(n));
          } else {
            ::shutdown(link.client, SHUT_RDWR);
            ::shutdown(link.server, SHUT_RDWR);
          }
          return;
        }
        if (n <= 0 || !write_all(d.to, buffer, static_cast<std::size_t>(n))) {
          ::shutdown(d.to, SHUT_WR);
          return;
        }
        continue;
      }
      if (link.cut_at_answer) {
        ::shutdown(link.client, SHUT_RDWR);
        ::shutdown(link.server, SHUT_RDWR);
        return;
      }
      {
        std::lock_guard lock(d.mutex);
        d.queue.push_back({due, n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string()});
      }
      d.ready.notify_one();
      if (n <= 0) return;
    }
  }

  void note(Link& link, const Direction& d, const char* data, std::size_t size) {
    if (d.from_client) {
      client_bytes += size;
      link.awaiting_answer = true;
      std::lock_guard lock(streams_mutex);
      if (recording) streams[link.stream].append(data, size);
    } else {
      server_bytes += size;
      if (link.awaiting_answer.exchange(false)) ++round_trips;
    }
  }

  void write_loop(Direction& d) {
    for (;;) {
      Chunk chunk;
      {
        std::unique_lock lock(d.mutex);
        d.ready.wait(lock, [&] { return d.stopping || !d.queue.empty(); });
        if (d.queue.empty()) return;
        chunk = std::move(d.queue.front());
        d.queue.pop_front();
      }
      std::this_thread::sleep_until(chunk.due);
      if (chunk.bytes.empty() || !write_all(d.to, chunk.bytes.data(), chunk.bytes.size())) {
        ::shutdown(d.to, SHUT_WR);
        return;
      }
    }
  }

  void stop() {
    stopping = true;
    if (acceptor.joinable()) acceptor.join();
    std::lock_guard lock(links_mutex);
    for (Link& link : links) {
      ::shutdown(link.client, SHUT_RDWR);
      ::shutdown(link.server, SHUT_RDWR);
      for (Direction* d : {&link.up, &link.down}) {
        d->reader.join();
        {
          std::lock_guard direction_lock(d->mutex);
          d->stopping = true;
        }
        d->ready.notify_one();
        if (d->writer.joinable()) d->writer.join();
      }
      ::close(link.client);
      ::close(link.server);
    }
    links.clear();
    if (listener >= 0) ::close(listener);
  }
};

LatencyRelay::LatencyRelay(std::uint16_t server_port) : state_(std::make_shared<State>()) {
  State& s = *state_;
  s.server_port = server_port;
  s.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s.listener < 0) fail("socket");
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  if (::bind(s.listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(s.listener, 16) != 0 ||
      ::getsockname(s.listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    const int error = errno;
    ::close(s.listener);
    errno = error;
    fail("relay listener");
  }
  s.port = ntohs(address.sin_port);
  s.acceptor = std::thread([&s] { s.accept_loop(); });
}

LatencyRelay::~LatencyRelay() { state_->stop(); }

std::uint16_t LatencyRelay::port() const { return state_->port; }

void LatencyRelay::set_round_trip_delay(std::chrono::microseconds delay) {
  state_->delay_us = delay.count();
}

RelayCounts LatencyRelay::counts() const {
  const State& s = *state_;
  return {s.round_trips.load(), s.client_bytes.load(), s.server_bytes.load(), s.connections.load()};
}

void LatencyRelay::cut_at(ChunkMatch matches, bool deliver) {
  std::lock_guard lock(state_->cut_mutex);
  state_->cut_match = std::move(matches);
  state_->cut_kind = {deliver, false};
}

void LatencyRelay::stall_at(ChunkMatch matches, bool deliver) {
  std::lock_guard lock(state_->cut_mutex);
  state_->cut_match = std::move(matches);
  state_->cut_kind = {deliver, true};
}

void LatencyRelay::refuse_connections(bool on) { state_->refusing = on; }

void LatencyRelay::record_client_bytes(bool on) {
  std::lock_guard lock(state_->streams_mutex);
  state_->recording = on;
}

std::vector<std::string> LatencyRelay::client_streams() const {
  std::lock_guard lock(state_->streams_mutex);
  return state_->streams;
}

void LatencyRelay::clear_client_streams() {
  std::lock_guard lock(state_->streams_mutex);
  for (std::string& stream : state_->streams) stream.clear();
}

namespace {

constexpr std::string_view kLoopback = "127.0.0.1:";

// Where the port's digits start and end in `target`.
std::pair<std::size_t, std::size_t> port_span(const std::string& target) {
  const std::size_t at = target.find(kLoopback);
  if (at == std::string::npos) throw std::invalid_argument("no server on 127.0.0.1 in " + target);
  const std::size_t begin = at + kLoopback.size();
  std::size_t end = begin;
  while (end < target.size() && target[end] >= '0' && target[end] <= '9') ++end;
  if (end == begin || end - begin > 5) throw std::invalid_argument("no port after 127.0.0.1: in " + target);
  return {begin, end};
}

}  // namespace

std::uint16_t loopback_port(const std::string& target) {
  const auto [begin, end] = port_span(target);
  const int port = std::stoi(target.substr(begin, end - begin));
  if (port < 1 || port > 65535) throw std::invalid_argument("no port after 127.0.0.1: in " + target);
  return static_cast<std::uint16_t>(port);
}

std::string through(const LatencyRelay& relay, const std::string& target) {
  const auto [begin, end] = port_span(target);
  return target.substr(0, begin) + std::to_string(relay.port()) + target.substr(end);
}

}  // namespace kovo::relay
