// What one event stream still has to send. A full state makes every state queued before it useless,
// so it takes their place instead of adding to them; a stream is only given up when it stays behind:
// too many updates queued after the latest full state, or nothing written for a long time.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace pellora::server {

// Updates (not full states) that may wait behind the latest full state.
inline constexpr std::size_t kStreamBacklogLimit = 256 * 1024;
// A stream with bytes waiting and no write finished for this long is not reading.
inline constexpr std::chrono::seconds kStreamStallLimit{10};
// Writes go out in pieces of at most this size, so that progress is seen within a large event.
inline constexpr std::size_t kStreamPieceSize = 64 * 1024;

class StreamQueue {
 public:
  using Clock = std::chrono::steady_clock;

  // Queues an event; `replaces` for a full state (and a last event), which drops every event not
  // yet started.
  void push(std::string_view text, bool replaces, Clock::time_point now);
  // The next piece to write (empty when nothing waits). It stays valid until `written`.
  std::string_view nextPiece();
  // The piece handed out by `nextPiece` has reached the socket.
  void written(Clock::time_point now);
  // Forgets everything, the piece being written included (the client is gone).
  void clear();

  bool idle() const { return writing_.size() == offset_ && waiting_.empty(); }
  bool behind(Clock::time_point now) const;
  // Bytes held: the event being written and those waiting.
  std::size_t bytes() const { return writing_.size() + waiting_.size(); }

 private:
  std::string writing_;  // the events being written, from `offset_` on
  std::size_t offset_ = 0;
  std::size_t piece_ = 0;           // length of the piece handed out
  std::string waiting_;             // events not yet started
  std::size_t waitingUpdates_ = 0;  // bytes of `waiting_` after its leading full state
  Clock::time_point lastProgress_{};
};

}  // namespace pellora::server
