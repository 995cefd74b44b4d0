/*
 * Reads a booth's event stream over one connection and hands its events back as JSON. Bytes pass
 * through two buffers: pump collects them in raw_ and unwraps whole chunks into body_, from which
 * takeEvent cuts one event at a time. The constructor strips the response head first, because pump
 * expects raw_ to begin at a chunk size. The waiting methods call pump in slices of at most 100 ms
 * until their deadline. After ended_ is set nothing more is received, but events left in body_ can
 * still be taken.
 */
#include "server/event_stream_client.hpp"

#include <gtest/gtest.h>

namespace pellora::testing {

EventStreamClient::EventStreamClient(const TestBooth& booth, const std::string& cookie,
                                     const std::string& source, int receiveBuffer)
    : connection_(booth.port(), source, receiveBuffer) {
  connection_.send(requestText(Call{"GET", "/api/events", {}, std::nullopt, cookie, source}, booth.port()));
  std::string received;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (received.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    auto bytes = connection_.receive(100ms);
    if (!bytes) break;
    received += *bytes;
  }
  const auto end = received.find("\r\n\r\n");
  if (end == std::string::npos) {
    ADD_FAILURE() << "no event stream head";
    ended_ = true;
    return;
  }
  const std::string head = received.substr(0, end);
  // Bytes behind the blank line are already body, often the first chunk; losing them would leave
  // pump starting in the middle of a chunk.
  raw_ = received.substr(end + 4);
  // In "HTTP/1.1 200 OK" the version and its space fill positions 0 to 8, so the three digits
  // start at 9.
  status_ = std::stoi(head.substr(9, 3));
  std::size_t line = head.find("\r\n");
  while (line != std::string::npos) {
    const std::size_t next = head.find("\r\n", line + 2);
    const std::string field =
        head.substr(line + 2, next == std::string::npos ? std::string::npos : next - line - 2);
    const auto colon = field.find(':');
    if (colon != std::string::npos) {
      head_.headers.emplace_back(field.substr(0, colon), field.substr(colon + 2));
    }
    line = next;
  }
  if (status_ != 200) {
    // An error reply carries its whole body.
    body_ = raw_;
    ended_ = true;
  }
}

bool EventStreamClient::pump(std::chrono::milliseconds timeout) {
  if (!ended_) {
    auto bytes = connection_.receive(timeout);
    // No value means the connection is over; an empty one would only mean that nothing came this
    // time.
    if (!bytes) {
      ended_ = true;
    } else {
      raw_ += *bytes;
    }
  }
  // Chunked transfer coding: hex size, CRLF, data, CRLF; a zero size ends the body.
  for (;;) {
    const auto line = raw_.find("\r\n");
    if (line == std::string::npos) break;
    const std::size_t size = std::stoul(raw_.substr(0, line), nullptr, 16);
    if (size == 0) {
      ended_ = true;
      lastChunk_ = true;
      raw_.clear();
      break;
    }
    // For "5\r\nhello\r\n", line is 1 and the whole chunk takes 1 + 2 + 5 + 2 = 10 bytes. With
    // fewer, raw_ stays as it is until a later call brings the rest.
    if (raw_.size() < line + 2 + size + 2) break;
    body_ += raw_.substr(line + 2, size);
    raw_.erase(0, line + 2 + size + 2);
  }
  return !ended_;
}

// An event can span several chunks, so it stays in body_ until its blank line has come. Comment
// lines are counted and skipped, never returned.
std::optional<json::Value> EventStreamClient::takeEvent() {
  for (;;) {
    const auto end = body_.find("\n\n");
    if (end == std::string::npos) return std::nullopt;
    const std::string event = body_.substr(0, end);
    body_.erase(0, end + 2);
    if (event.starts_with(":")) {
      ++comments_;
      continue;
    }
    if (event.starts_with("data: ")) return json::parse(event.substr(6));
    ADD_FAILURE() << "unexpected event text: " << event;
  }
}

std::optional<json::Value> EventStreamClient::next(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (auto event = takeEvent()) return event;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    // The pump that sees the stream end may also have delivered the last events, so the loop gives
    // up only when body_ holds no complete one.
    if (!pump(std::min(left, std::chrono::milliseconds(100))) && body_.find("\n\n") == std::string::npos) {
      return std::nullopt;
    }
  }
}

// Events that don't match are consumed, so a later call can't find them: wait for events in the
// order they are sent. All the waiting shares one deadline.
std::optional<json::Value> EventStreamClient::nextWhere(const std::function<bool(const json::Value&)>& match,
                                                        std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    auto event = next(left);
    if (!event) return std::nullopt;
    if (match(*event)) return event;
  }
}

// True for a dropped connection as well as for a final zero chunk; only the latter sets
// lastChunk_. Events that arrive meanwhile stay in body_.
bool EventStreamClient::endsWithin(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!ended_) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pump(std::min(left, std::chrono::milliseconds(100)));
  }
  return true;
}

}  // namespace pellora::testing
