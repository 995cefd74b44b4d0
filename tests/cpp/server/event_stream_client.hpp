// A browser's event stream as a test reads it: GET /api/events on its own connection, the chunked
// body decoded, and the "data:" events parsed as they arrive.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "server/test_booth.hpp"

namespace pellora::testing {

class EventStreamClient {
 public:
  EventStreamClient(const TestBooth& booth, const std::string& cookie,
                    const std::string& source = "127.0.0.1", int receiveBuffer = 0);

  int status() const { return status_; }
  std::string header(std::string_view name) const { return head_.header(name); }

  // The next event's data; nullopt when the stream ends or nothing comes within the time.
  std::optional<json::Value> next(std::chrono::milliseconds timeout = 5s);
  // The first coming event for which `match` holds (earlier ones are passed over).
  std::optional<json::Value> nextWhere(const std::function<bool(const json::Value&)>& match,
                                       std::chrono::milliseconds timeout = 5s);
  // True when the server ends the stream within the time (events before the end are kept).
  bool endsWithin(std::chrono::milliseconds timeout);
  // True when it ends within the time with the last chunk of the chunked body, not by a cut.
  bool endsCleanlyWithin(std::chrono::milliseconds timeout) { return endsWithin(timeout) && lastChunk_; }
  // Comment lines (": heartbeat") seen so far.
  int comments() const { return comments_; }

 private:
  // Reads once; false when the connection has ended.
  bool pump(std::chrono::milliseconds timeout);
  std::optional<json::Value> takeEvent();

  Connection connection_;
  Response head_;
  int status_ = 0;
  std::string raw_;   // bytes after the head, still chunk-encoded
  std::string body_;  // decoded body not yet split into events
  bool ended_ = false;
  bool lastChunk_ = false;
  int comments_ = 0;
};

}  // namespace pellora::testing
