/*
 * Receives the Art-Net output of a booth under test and wraps the requests that its live tests
 * repeat. The capture binds a loopback UDP socket to a free port; a test passes that port to the
 * booth before start-up and later drains the socket in timed windows. The request helpers build on
 * one another: routing a universe reads the state, edits its show and saves it under the revision
 * just read.
 */
#include "server/live_booth.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>

namespace pellora::testing {

// The port is left at 0, so the system picks a free one, and getsockname then reads back which it
// was. Tests running side by side therefore do not compete for a fixed port.
ArtNetCapture::ArtNetCapture() {
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
}

ArtNetCapture::~ArtNetCapture() {
  close(fd_);
}

// Runs for the whole period even when packets come early. Datagrams queued before the call are
// returned too, stamped with the time they were read.
std::vector<ArtNetCapture::Packet> ArtNetCapture::collect(std::chrono::milliseconds during) {
  std::vector<Packet> packets;
  const auto end = std::chrono::steady_clock::now() + during;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return packets;
    pollfd poller{fd_, POLLIN, 0};
    // A time-out or an interrupted wait goes back to the clock check, which alone ends the loop.
    if (poll(&poller, 1, static_cast<int>(left.count())) <= 0) continue;
    std::array<std::uint8_t, 2048> buffer{};
    const ssize_t got = recv(fd_, buffer.data(), buffer.size(), 0);
    if (got > 0)
      packets.push_back({std::chrono::steady_clock::now(), {buffer.begin(), buffer.begin() + got}});
  }
}

std::optional<ArtNetCapture::Packet> ArtNetCapture::latest(std::chrono::milliseconds wait) {
  auto packets = collect(wait);
  if (packets.empty()) return std::nullopt;
  return packets.back();
}

Response put(const TestBooth& booth, const std::string& path, const std::string& body,
             const std::string& cookie) {
  return call(booth, Call{"PUT", path, {}, body, cookie});
}

json::Value stateOf(const TestBooth& booth, const std::string& cookie) {
  Response state = get(booth, "/api/state", cookie);
  // EXPECT, not ASSERT: GoogleTest's ASSERT macros need a function that returns void.
  EXPECT_EQ(state.status, 200) << state.body;
  return state.json();
}

std::string saveBody(std::int64_t revision, const json::Value& show) {
  return json::stringify(json::Object{{"revision", revision}, {"show", show}});
}

std::int64_t revisionOf(const json::Value& state) {
  return static_cast<std::int64_t>(json::toNumber(state.at("revision")));
}

std::string deviceIdOf(const TestBooth& booth, const std::string& cookie) {
  return std::string(get(booth, "/api/session", cookie).json().at("user").at("deviceId").as_string());
}

std::int64_t routeUniverseTwo(const TestBooth& booth, const std::string& admin) {
  json::Value state = stateOf(booth, admin);
  json::Value show = state.at("show");
  // Replaces the whole list, so calling this twice leaves one route. Call it before arming, since
  // an armed booth refuses changes to its outputs.
  show.as_object()["outputs"] =
      json::Array{json::Object{{"universe", 2}, {"host", "127.0.0.1"}, {"portAddress", 1}}};
  Response saved = put(booth, "/api/show", saveBody(revisionOf(state), show), admin);
  EXPECT_EQ(saved.status, 200) << saved.body;
  return revisionOf(saved.json());
}

TestBooth::Options sampleBooth(std::map<std::string, std::string> extra) {
  // Overwrites any value the caller gave for this key.
  extra["PELLORA_SAMPLE_SHOW"] = "1";
  return withEnvironment(std::move(extra));
}

}  // namespace pellora::testing
