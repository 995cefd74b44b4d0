// The whole console under load, on loopback: a real booth process plays the largest rig with output
// armed (32 Art-Net universes and 16 DDP controllers of 4096 RGBW pixels, 30 frames a second) and a
// 60-second fade running, 20 browsers hold event streams open, and keep-alive clients ask
// GET /api/session as fast as the console answers. Prints requests per second and their latency,
// and the inter-frame interval of universe 1 on the wire at the same time (p50, p99, max, missed).
// The same run first goes without the HTTP clients (the console otherwise idle). In both, a fire
// from a still look arrives every few hundred milliseconds, and the time from sending it to the first
// changed ArtDmx frame of universe 1 is printed (p50, p99, max).
//
//   console_load [--seconds=20] [--clients=8] [--streams=20]
//
// Every byte goes to loopback addresses (127.0.0.0/8); the run ends by itself.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"
#include "server/event_stream_client.hpp"
#include "server/test_booth.hpp"
#include "worst_show.hpp"

namespace {

using namespace pellora;
using namespace pellora::bench;
using namespace pellora::testing;
using Clock = std::chrono::steady_clock;

struct Arrival {
  Clock::time_point at;
  std::uint64_t levels;
};

class UdpSink {
 public:
  explicit UdpSink(const char* host) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int size = 8 * 1024 * 1024;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, host, &address.sin_addr);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // The kernel's own arrival stamp: the figures then show the console's timing, not how late this
    // process was woken to read the datagram.
    int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  }
  ~UdpSink() { close(fd_); }
  std::uint16_t port() const { return port_; }

  // Receives until `stop`; notes when each ArtDmx packet of Port-Address 0 (universe 1) arrives, and
  // a digest of its levels. What queued up before the run is dropped unseen: its arrival times would
  // be the drain's.
  void run(const std::atomic<bool>& stop, std::vector<Arrival>* universeOne) {
    std::vector<std::uint8_t> buffer(65536);
    while (recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT) > 0) {
    }
    while (!stop) {
      pollfd poller{fd_, POLLIN, 0};
      if (poll(&poller, 1, 50) <= 0) continue;
      iovec part{buffer.data(), buffer.size()};
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
      msghdr message{};
      message.msg_iov = &part;
      message.msg_iovlen = 1;
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      const ssize_t got = recvmsg(fd_, &message, 0);
      const auto readAt = Clock::now();
      const auto readAtWall = std::chrono::system_clock::now();
      ++datagrams;
      if (universeOne && got == 530 && buffer[14] == 0 && buffer[15] == 0) {
        std::uint64_t digest = 14695981039346656037ull;  // FNV-1a over the 512 levels
        for (std::size_t i = 18; i < 530; ++i) digest = (digest ^ buffer[i]) * 1099511628211ull;
        universeOne->push_back({readAt - queuedFor(message, readAtWall), digest});
      }
    }
  }
  std::atomic<long> datagrams{0};

 private:
  // How long the datagram waited in the socket before it was read (zero without a kernel stamp).
  static Clock::duration queuedFor(msghdr& message, std::chrono::system_clock::time_point readAtWall) {
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
      timespec stamp{};
      std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
      const auto arrived = std::chrono::system_clock::time_point(
          std::chrono::duration_cast<std::chrono::system_clock::duration>(
              std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
      return std::max<Clock::duration>(Clock::duration::zero(), readAtWall - arrived);
    }
    return Clock::duration::zero();
  }

  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int seconds = flag(argc, argv, "seconds", 20);
  const int clients = flag(argc, argv, "clients", 8);
  const int streams = flag(argc, argv, "streams", 20);

  UdpSink artNet("127.0.0.1");
  UdpSink ddp("0.0.0.0");  // the controllers' loopback addresses all arrive here
  TestBooth booth(withEnvironment({{"PELLORA_ARTNET_PORT", std::to_string(artNet.port())},
                                   {"PELLORA_DDP_PORT", std::to_string(ddp.port())}}));
  const std::string admin = setUpAdmin(booth);

  json::Value show = bench::worstShow();
  json::Array routes;
  for (int u = 1; u <= bench::kUniverses; ++u) {
    routes.push_back(json::Object{{"universe", u}, {"host", "127.0.0.1"}, {"portAddress", u - 1}});
  }
  show.as_object()["outputs"] = std::move(routes);
  // Each controller needs an address of its own: 127.0.1.1 to 127.0.1.16, all on loopback.
  int next = 1;
  for (json::Value& controller : show.at("pixelControllers").as_array()) {
    controller.as_object()["host"] = "127.0.1." + std::to_string(next++);
  }
  const json::Value state = get(booth, "/api/state", admin).json();
  Response saved =
      call(booth, Call{"PUT",
                       "/api/show",
                       {},
                       json::stringify(json::Object{{"revision", state.at("revision")}, {"show", show}}),
                       admin});
  if (saved.status != 200) {
    std::fprintf(stderr, "The worst-case show was refused: %s\n", saved.body.c_str());
    return 1;
  }
  post(booth, "/api/control", R"({"type":"fire","sceneId":"from"})", admin);
  if (post(booth, "/api/output", R"({"armed":true})", admin).status != 200) return 1;
  post(booth, "/api/control", R"({"type":"fire","sceneId":"to"})", admin);
  post(booth, "/api/control", R"({"type":"master","value":50})", admin);

  std::vector<std::unique_ptr<EventStreamClient>> open;
  for (int i = 0; i < streams; ++i) {
    open.push_back(std::make_unique<EventStreamClient>(booth, admin));
    open.back()->next(10s);
  }

  // One phase: `loadClients` keep-alive clients (none: the console otherwise idle) and, on a thread of
  // its own, fires from a still look. Prints the figures.
  const auto phase = [&](const char* name, int loadClients) {
    std::atomic<bool> stop{false};
    std::vector<Arrival> arrivals;
    std::thread artNetThread([&] { artNet.run(stop, &arrivals); });
    std::thread ddpThread([&] { ddp.run(stop, nullptr); });
    const auto end = Clock::now() + std::chrono::seconds(seconds);

    // Scene "from" has no fade: after it the levels stand still. Firing "to" then changes universe 1
    // at once (its switched channels jump), so the first changed frame shows the fire.
    std::vector<Clock::time_point> fires;
    std::thread firing([&] {
      std::mt19937 random(7);
      std::uniform_int_distribution<int> pause(150, 300);
      while (Clock::now() < end) {
        post(booth, "/api/control", R"({"type":"fire","sceneId":"from"})", admin);
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        fires.push_back(Clock::now());
        post(booth, "/api/control", R"({"type":"fire","sceneId":"to"})", admin);
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
      }
    });

    // The load: each client keeps one connection and sends the next request as the answer arrives.
    std::mutex latencyMutex;
    std::vector<double> latencies;
    std::atomic<long> failures{0};
    std::vector<std::thread> loaders;
    const std::string request =
        requestText(Call{"GET", "/api/session", {}, std::nullopt, admin}, booth.port());
    for (int c = 0; c < loadClients; ++c) {
      loaders.emplace_back([&] {
        std::vector<double> mine;
        auto connection = std::make_unique<Connection>(booth.port());
        while (Clock::now() < end) {
          const auto sent = Clock::now();
          if (!connection->send(request)) {
            connection = std::make_unique<Connection>(booth.port());
            ++failures;
            continue;
          }
          auto response = connection->read(5s);
          if (!response || response->status != 200) {
            ++failures;
            connection = std::make_unique<Connection>(booth.port());
            continue;
          }
          mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        }
        std::lock_guard lock(latencyMutex);
        latencies.insert(latencies.end(), mine.begin(), mine.end());
      });
    }
    for (auto& loader : loaders) loader.join();
    firing.join();
    std::this_thread::sleep_for(200ms);  // the last fire's frame
    stop = true;
    artNetThread.join();
    ddpThread.join();

    std::vector<double> intervals;
    for (std::size_t i = 1; i < arrivals.size(); ++i) {
      intervals.push_back(
          std::chrono::duration<double, std::milli>(arrivals[i].at - arrivals[i - 1].at).count());
    }
    const double period = 1000.0 / 30;
    long missed = 0;
    for (double interval : intervals) missed += std::max(0L, static_cast<long>(interval / period + 0.5) - 1);

    // From each fire to the first frame whose levels differ from the last frame before it.
    std::vector<double> fireToFrame;
    for (const Clock::time_point fired : fires) {
      const auto after = std::lower_bound(arrivals.begin(), arrivals.end(), fired,
                                          [](const Arrival& a, Clock::time_point t) { return a.at < t; });
      if (after == arrivals.begin() || after == arrivals.end()) continue;
      const std::uint64_t still = std::prev(after)->levels;
      const auto changed =
          std::find_if(after, arrivals.end(), [&](const Arrival& a) { return a.levels != still; });
      if (changed == arrivals.end()) continue;
      fireToFrame.push_back(std::chrono::duration<double, std::milli>(changed->at - fired).count());
    }

    std::printf(
        "console %s: %d s, %d keep-alive clients on GET /api/session, %d event streams, output armed "
        "(load average %s)\n",
        name, seconds, loadClients, streams, loadAverage().c_str());
    if (loadClients > 0) {
      std::printf("  requests: %.0f per second, latency p50 %.2f ms, p99 %.2f ms, max %.2f ms, %ld failed\n",
                  static_cast<double>(latencies.size()) / seconds, percentile(latencies, 0.50),
                  percentile(latencies, 0.99), percentile(latencies, 1.0), failures.load());
    }
    std::printf(
        "  Art-Net universe 1: %zu frames, interval p50 %.2f ms, p99 %.2f ms, max %.2f ms (period %.2f ms), "
        "%ld missed\n",
        arrivals.size(), percentile(intervals, 0.50), percentile(intervals, 0.99), percentile(intervals, 1.0),
        period, missed);
    std::printf(
        "  fire to first changed ArtDmx frame: %zu fires, p50 %.2f ms, p99 %.2f ms, max %.2f ms "
        "(aim: p99 at most %.2f ms)\n",
        fireToFrame.size(), percentile(fireToFrame, 0.50), percentile(fireToFrame, 0.99),
        percentile(fireToFrame, 1.0), period + 2);
    std::printf("  datagrams received: %ld Art-Net, %ld DDP\n", artNet.datagrams.load(),
                ddp.datagrams.load());
  };
  phase("idle", 0);
  phase("loaded", clients);
  return 0;
}
