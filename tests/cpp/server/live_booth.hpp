// What the live-console tests share: a loopback Art-Net receiver, and the few calls that save a
// show, read the state and route a universe to that receiver.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "server/test_booth.hpp"

namespace pellora::testing {

// Keeps every ArtDmx datagram that reaches a loopback port, with its arrival time.
class ArtNetCapture {
 public:
  struct Packet {
    std::chrono::steady_clock::time_point at;
    std::vector<std::uint8_t> bytes;
    int portAddress() const { return bytes[14] | (bytes[15] << 8); }
    std::uint8_t sequence() const { return bytes[12]; }
    std::uint8_t slot(int index) const { return bytes[18 + index]; }
  };

  ArtNetCapture();
  ~ArtNetCapture();
  ArtNetCapture(const ArtNetCapture&) = delete;
  ArtNetCapture& operator=(const ArtNetCapture&) = delete;

  std::uint16_t port() const { return port_; }

  // Every packet that arrives within the time.
  std::vector<Packet> collect(std::chrono::milliseconds during);
  // The newest packet after everything queued so far has been read.
  std::optional<Packet> latest(std::chrono::milliseconds wait = 200ms);

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

Response put(const TestBooth& booth, const std::string& path, const std::string& body,
             const std::string& cookie);
json::Value stateOf(const TestBooth& booth, const std::string& cookie);
std::string saveBody(std::int64_t revision, const json::Value& show);
std::int64_t revisionOf(const json::Value& state);
std::string deviceIdOf(const TestBooth& booth, const std::string& cookie);
// The sample show with one Art-Net route: universe 2 (the two LED bars) to the capture.
std::int64_t routeUniverseTwo(const TestBooth& booth, const std::string& admin);
TestBooth::Options sampleBooth(std::map<std::string, std::string> extra = {});

}  // namespace pellora::testing
