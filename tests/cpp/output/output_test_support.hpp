// Shared pieces of the transport tests: a frame source the test controls, loopback receivers that
// keep every datagram, and a way to run the event loop until something has happened.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/udp.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "output/frame_source.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace pellora::output::testing {

namespace asio = boost::asio;
using asio::ip::udp;

// Read by the transports from their own threads: a test changes it after start only under guard().
class FakeSource : public FrameSource {
 public:
  std::vector<ArtNetRoute> routes;
  std::vector<PixelController> controllers;
  UniverseFrames universes;
  PixelFrames pixels;
  std::string framesFailure;  // when set, frames() throws it

  std::unique_lock<std::mutex> guard() { return std::unique_lock(mutex_); }
  int framesCalls() {
    auto lock = guard();
    return framesCalls_;
  }

  double now() override {
    auto lock = guard();
    return time_ += 1000.0 / 30;
  }
  ArtNetRoutes artNetRoutes() override {
    auto lock = guard();
    return std::make_shared<const std::vector<ArtNetRoute>>(routes);
  }
  PixelControllers pixelControllers() override {
    auto lock = guard();
    return std::make_shared<const std::vector<PixelController>>(controllers);
  }
  void frames(double, UniverseFrames& frames) override {
    auto lock = guard();
    ++framesCalls_;
    if (!framesFailure.empty()) throw std::runtime_error(framesFailure);
    frames = universes;
  }
  PixelFrames pixelFrames(double) override {
    auto lock = guard();
    return pixels;
  }

 private:
  std::mutex mutex_;
  double time_ = 0;
  int framesCalls_ = 0;
};

// Wine binds a UDP socket that names a local address on every address of that port (so that it
// hears broadcasts), so two receivers of one port on 127.0.0.1 and 127.0.0.2 collide there, though
// not on Windows itself.
inline bool runningUnderWine() {
#ifdef _WIN32
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

class Receiver {
 public:
  Receiver(asio::io_context& io, const std::string& address, std::uint16_t port = 0)
      : socket_(io, udp::endpoint(asio::ip::make_address_v4(address), port)) {
    receive();
  }
  std::uint16_t port() const { return socket_.local_endpoint().port(); }
  std::vector<std::vector<std::uint8_t>> datagrams;

 private:
  void receive() {
    socket_.async_receive_from(
        asio::buffer(buffer_), from_, [this](const boost::system::error_code& error, std::size_t size) {
          if (error) return;
          datagrams.emplace_back(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(size));
          receive();
        });
  }
  udp::socket socket_;
  udp::endpoint from_;
  std::array<std::uint8_t, 65536> buffer_{};
};

// Runs the loop in small steps until done() holds or the time is up; returns done().
inline bool runUntil(asio::io_context& io, const std::function<bool()>& done,
                     std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    io.restart();
    // An idle loop returns at once; do not spin on it.
    if (io.run_for(std::chrono::milliseconds(2)) == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline void runFor(asio::io_context& io, std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  runUntil(
      io, [&] { return std::chrono::steady_clock::now() >= end; }, time + std::chrono::seconds(1));
}

}  // namespace pellora::output::testing
