// The open event streams (server-sent events), one per signed-in browser. Sending never waits for a
// client: each event is queued on every stream and written by that stream's own coroutine, so one
// slow tablet cannot hold up the others, the requests or the output. A stream that falls more than
// 256 KiB behind is ended instead.
#pragma once

#include <boost/asio/any_io_executor.hpp>

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/http/http_message.hpp"

namespace pellora::server {

inline constexpr std::size_t kStreamBacklogLimit = 256 * 1024;

// "data: <json>\n\n"
std::string eventText(const json::Value& data);

class EventStreams {
 public:
  explicit EventStreams(asio::any_io_executor executor) : executor_(std::move(executor)) {}
  ~EventStreams();
  EventStreams(const EventStreams&) = delete;
  EventStreams& operator=(const EventStreams&) = delete;

  // The reply to GET /api/events: the stream headers, `firstEvent` (already formatted), and the
  // stream registered with a copy of its request until it ends.
  Reply open(const Request& request, std::string firstEvent);

  // Queues `text` on every stream for which `keep` (asked with the stream's request) holds; the
  // others, and streams already too far behind, are ended.
  void send(std::string_view text, const std::function<bool(const Request&)>& keep);
  // Ends every stream, after `lastEvent` when given.
  void endAll(std::optional<std::string> lastEvent = std::nullopt);

  std::size_t size() const { return streams_.size(); }

 private:
  struct Stream;
  void end(const std::shared_ptr<Stream>& stream);

  asio::any_io_executor executor_;
  std::list<std::shared_ptr<Stream>> streams_;
};

}  // namespace pellora::server
