/*
 * Carries event text to each browser through a buffer per stream. open registers a Stream and
 * returns a reply whose coroutine drains `pending`; send and endAll append to that buffer and
 * cancel the stream's timer to wake the coroutine. The list and the reply share ownership, so a
 * stream removed from the list can still finish. The fields have no lock, so these calls and the
 * coroutine must not run at the same time.
 */
#include "server/live/event_streams.hpp"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "server/http/security.hpp"

namespace pellora::server {

// The blank line ends the event. The JSON must stay on one line, since a raw line break would end
// the data field early.
std::string eventText(const json::Value& data) {
  std::string text = "data: ";
  text += json::stringify(data);
  text += "\n\n";
  return text;
}

struct EventStreams::Stream {
  Stream(const Request& opened, asio::any_io_executor executor)
      : request(opened.head(), opened.remoteAddress(), nullptr), wake(std::move(executor)) {}

  Request request;
  std::string pending;
  std::size_t inFlight = 0;  // bytes handed to the socket and not yet written
  bool ended = false;
  asio::steady_timer wake;
  BodyWriter* writer = nullptr;

  std::size_t backlog() const { return pending.size() + inFlight; }
};

namespace {

// Marks the stream ended however its writer stops (end of stream, client gone, shut-down).
struct WriterScope {
  std::function<void()> onExit;
  ~WriterScope() { onExit(); }
};

}  // namespace

EventStreams::~EventStreams() {
  for (const auto& stream : streams_) {
    stream->ended = true;
    stream->wake.cancel();
  }
}

Reply EventStreams::open(const Request& request, std::string firstEvent) {
  auto stream = std::make_shared<Stream>(request, executor_);
  stream->pending = std::move(firstEvent);
  streams_.push_back(stream);

  Reply reply;
  reply.status = 200;
  reply.headers = securityHeaders();
  setHeader(reply.headers, "Content-Type", "text/event-stream");
  setHeader(reply.headers, "Cache-Control", "no-cache, no-store");
  setHeader(reply.headers, "X-Accel-Buffering", "no");
  reply.close = true;
  // The captured pointer lives in this lambda object, not in the coroutine frame, so
  // `reply.stream` must outlive the running coroutine.
  reply.stream = [stream](BodyWriter& writer) -> asio::awaitable<void> {
    stream->writer = &writer;
    WriterScope scope{[raw = stream.get()] {
      raw->writer = nullptr;
      raw->ended = true;
      raw->inFlight = 0;
    }};
    for (;;) {
      // Tested before `ended`, so a last event queued by endAll is still written. The swap lets
      // new events collect in `pending` while `chunk` stays unchanged during the write.
      if (!stream->pending.empty()) {
        std::string chunk;
        chunk.swap(stream->pending);
        stream->inFlight = chunk.size();
        co_await writer.write(chunk);
        stream->inFlight = 0;
        continue;
      }
      if (stream->ended) co_return;
      // A timer that never expires serves as a signal: cancelling it completes the wait with an
      // error, which is redirected so that it does not throw, and the loop looks at the fields
      // again.
      stream->wake.expires_at(asio::steady_timer::time_point::max());
      boost::system::error_code ignored;
      co_await stream->wake.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }
  };
  return reply;
}

void EventStreams::end(const std::shared_ptr<Stream>& stream) {
  stream->ended = true;
  stream->wake.cancel();
}

void EventStreams::send(std::string_view text, const std::function<bool(const Request&)>& keep) {
  for (auto it = streams_.begin(); it != streams_.end();) {
    const std::shared_ptr<Stream>& stream = *it;
    if (stream->ended) {
      it = streams_.erase(it);
      continue;
    }
    // Measured before this event is added: a backlog of exactly 262144 bytes passes, and an idle
    // stream accepts an event larger than that. The next send ends it if too much is still
    // unwritten.
    if (!keep(stream->request) || stream->backlog() > kStreamBacklogLimit) {
      // A client this far behind is not reading: cut the connection rather than wait for it.
      if (stream->backlog() > kStreamBacklogLimit && stream->writer) stream->writer->abort();
      // Dropping queued text makes the coroutine return once it wakes. A stream refused only by
      // `keep` is not aborted, so a write in progress may finish.
      stream->pending.clear();
      end(stream);
      it = streams_.erase(it);
      continue;
    }
    stream->pending.append(text);
    stream->wake.cancel();
    ++it;
  }
}

void EventStreams::endAll(std::optional<std::string> lastEvent) {
  for (const auto& stream : streams_) {
    if (lastEvent && !stream->ended) stream->pending.append(*lastEvent);
    end(stream);
  }
  streams_.clear();
}

}  // namespace pellora::server
