/*
 * Keeps a registry of open streams, each drained by its own coroutine. `open` queues the first
 * event and registers the stream; `send` and `endAll` only fill queues and cancel a timer, which
 * wakes the writer. A stream leaves the registry once, either through the writer's exit or through
 * the call that ends it, and `listed` keeps the second of these from erasing it again.
 */
#include "server/live/event_streams.hpp"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "server/http/security.hpp"

namespace pellora::server {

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
  StreamQueue queue;
  bool ended = false;
  bool listed = true;  // still in the registry
  // Valid only while `listed` is true. List iterators survive changes to other entries, so a
  // stream can erase itself later.
  Registry::iterator place;
  asio::steady_timer wake;
  BodyWriter* writer = nullptr;
};

namespace {

using Clock = StreamQueue::Clock;

// Runs when the writer stops, however it stops (end of stream, client gone, shut-down).
struct WriterScope {
  std::function<void()> onExit;
  ~WriterScope() { onExit(); }
};

}  // namespace

EventStreams::EventStreams(asio::any_io_executor executor)
    : executor_(std::move(executor)), registry_(std::make_shared<Registry>()) {}

EventStreams::~EventStreams() {
  // Writers own their streams and may outlive this object, so they are told to stop and, with
  // `listed` false, leave the list alone.
  for (const auto& stream : *registry_) {
    stream->ended = true;
    stream->listed = false;
    stream->wake.cancel();
  }
  registry_->clear();
}

Reply EventStreams::open(const Request& request, std::string firstEvent) {
  auto stream = std::make_shared<Stream>(request, executor_);
  stream->queue.push(firstEvent, true, Clock::now());
  stream->place = registry_->insert(registry_->end(), stream);

  Reply reply;
  reply.status = 200;
  reply.headers = securityHeaders();
  setHeader(reply.headers, "Content-Type", "text/event-stream");
  setHeader(reply.headers, "Cache-Control", "no-cache, no-store");
  setHeader(reply.headers, "X-Accel-Buffering", "no");
  reply.close = true;
  reply.stream =
      [stream, registry = std::weak_ptr<Registry>(registry_)](BodyWriter& writer) -> asio::awaitable<void> {
    stream->writer = &writer;
    WriterScope scope{[raw = stream.get(), registry] {
      raw->writer = nullptr;
      raw->ended = true;
      raw->queue.clear();
      auto streams = registry.lock();
      if (streams && raw->listed) {
        raw->listed = false;
        streams->erase(raw->place);  // may drop the last reference but `stream` below
      }
    }};
    // A client that closes its end frees the connection at once, not at the next event.
    writer.whenClientGone([raw = stream.get()] {
      raw->ended = true;
      raw->queue.clear();
      raw->wake.cancel();
    });
    for (;;) {
      std::string_view piece = stream->queue.nextPiece();
      if (!piece.empty()) {
        co_await writer.write(piece);
        // Progress is counted per finished piece: an event of 150 KiB goes out as 64, 64 and 22
        // KiB, and each one restarts the stall clock.
        stream->queue.written(Clock::now());
        continue;
      }
      // Checked only with an empty queue, so a stream ended by `endAll` still writes its last
      // event before it returns.
      if (stream->ended) co_return;
      // The timer never expires by itself; `cancel` is the wake-up signal, and its error code is
      // redirected so that the wait does not throw.
      stream->wake.expires_at(asio::steady_timer::time_point::max());
      boost::system::error_code ignored;
      co_await stream->wake.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }
  };
  return reply;
}

void EventStreams::end(Stream& stream) {
  stream.ended = true;
  stream.wake.cancel();
}

void EventStreams::send(std::string_view text, EventKind kind,
                        const std::function<bool(const Request&)>& keep) {
  const auto now = Clock::now();
  for (auto it = registry_->begin(); it != registry_->end();) {
    Stream& stream = **it;
    if (stream.ended) {
      stream.listed = false;
      it = registry_->erase(it);
      continue;
    }
    // Judged before this event is queued: with 250 KiB of updates waiting, another 10 KiB is
    // accepted, and the next send ends the stream if the writer has not taken them up by then.
    const bool behind = stream.queue.behind(now);
    if (behind || !keep(stream.request)) {
      // A client this far behind is not reading: cut the connection rather than wait for it.
      if (behind && stream.writer) stream.writer->abort();
      stream.queue.clear();
      end(stream);
      stream.listed = false;
      it = registry_->erase(it);
      continue;
    }
    stream.queue.push(text, kind == EventKind::fullState, now);
    stream.wake.cancel();
    ++it;
  }
}

void EventStreams::endAll(std::optional<std::string> lastEvent) {
  const auto now = Clock::now();
  for (const auto& stream : *registry_) {
    if (lastEvent && !stream->ended) stream->queue.push(*lastEvent, true, now);
    end(*stream);
    stream->listed = false;
  }
  registry_->clear();
}

}  // namespace pellora::server
