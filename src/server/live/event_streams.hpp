// The open event streams (server-sent events), one per signed-in browser. Sending never waits for a
// client: each event is queued on every stream and written by that stream's own coroutine, so one
// slow tablet cannot hold up the others, the requests or the output. A full state takes the place of
// the events queued before it; a stream that stays behind (see `StreamQueue`) is ended, and one whose
// client has gone is ended at once.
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
#include "server/live/stream_queue.hpp"

namespace pellora::server {

// "data: <json>\n\n"
std::string eventText(const json::Value& data);

enum class EventKind { update, fullState };

class EventStreams {
 public:
  explicit EventStreams(asio::any_io_executor executor);
  ~EventStreams();
  EventStreams(const EventStreams&) = delete;
  EventStreams& operator=(const EventStreams&) = delete;

  // The reply to GET /api/events: the stream headers, `firstEvent` (a full state, already formatted),
  // and the stream registered with a copy of its request until it ends.
  Reply open(const Request& request, std::string firstEvent);

  // Queues `text` on every stream for which `keep` (asked with the stream's request) holds; the
  // others, and streams that stay behind, are ended.
  void send(std::string_view text, EventKind kind, const std::function<bool(const Request&)>& keep);
  // Ends every stream, after `lastEvent` when given (which takes the place of anything not yet sent).
  void endAll(std::optional<std::string> lastEvent = std::nullopt);

  std::size_t size() const { return registry_->size(); }

  struct Stream;
  using Registry = std::list<std::shared_ptr<Stream>>;

 private:
  void end(Stream& stream);

  asio::any_io_executor executor_;
  // Shared with the streams' writers, which take themselves out when they stop.
  std::shared_ptr<Registry> registry_;
};

}  // namespace pellora::server
