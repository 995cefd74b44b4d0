// The queue of one event stream: which events are still sent, what it holds, and when it is behind.
#include "server/live/stream_queue.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pellora::server {
namespace {

using namespace std::chrono_literals;
using Clock = StreamQueue::Clock;

// Everything the queue hands out, each piece written at once.
std::string drain(StreamQueue& queue, Clock::time_point now) {
  std::string out;
  for (auto piece = queue.nextPiece(); !piece.empty(); piece = queue.nextPiece()) {
    EXPECT_LE(piece.size(), kStreamPieceSize);
    out += piece;
    queue.written(now);
  }
  return out;
}

TEST(StreamQueue, AFullStateTakesThePlaceOfWhatHasNotStartedButNotOfTheEventBeingWritten) {
  const auto t0 = Clock::time_point{} + 1h;
  StreamQueue queue;
  const std::string first(3 * kStreamPieceSize + 10, 'a');
  queue.push(first, true, t0);
  auto started = queue.nextPiece();
  ASSERT_EQ(started.size(), kStreamPieceSize);
  queue.written(t0);

  // Arriving mid-event: the rest of the first event must still go, or the stream would be garbled.
  queue.push("u1", false, t0);
  queue.push("FULL", true, t0);
  queue.push("u2", false, t0);
  EXPECT_EQ(drain(queue, t0), first.substr(kStreamPieceSize) + "FULLu2");
  EXPECT_TRUE(queue.idle());
  EXPECT_EQ(queue.bytes(), 0u);
}

TEST(StreamQueue, BehindOnlyWhenUpdatesPileUpOrNothingIsWrittenForTooLong) {
  const auto t0 = Clock::time_point{} + 1h;
  struct Case {
    const char* name;
    std::size_t updateBytes;       // updates queued behind the latest full state
    std::chrono::seconds silence;  // since the last write finished
    bool behind;
  };
  const Case cases[] = {
      {"a large full state alone, still moving", 0, 9s, false},
      {"updates up to the limit", kStreamBacklogLimit, 0s, false},
      {"one byte of updates past the limit", kStreamBacklogLimit + 1, 0s, true},
      {"no write finished past the stall limit", 10, kStreamStallLimit + 1s, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamQueue queue;
    queue.push(std::string(4 * 1024 * 1024, 'f'), true, t0);
    ASSERT_FALSE(queue.nextPiece().empty());  // in flight, never finished
    queue.push("FULL", true, t0);
    if (c.updateBytes > 0) queue.push(std::string(c.updateBytes, 'u'), false, t0);
    EXPECT_EQ(queue.behind(t0 + c.silence), c.behind);
  }
}

TEST(StreamQueue, AQueueThatFellIdleStartsItsStallClockAfresh) {
  const auto t0 = Clock::time_point{} + 1h;
  StreamQueue queue;
  queue.push("first", true, t0);
  drain(queue, t0);
  // Quiet for a minute, then an event: it has only just begun to wait.
  queue.push("later", false, t0 + 60s);
  EXPECT_FALSE(queue.behind(t0 + 61s));
  EXPECT_TRUE(queue.behind(t0 + 60s + kStreamStallLimit + 1s));
  queue.clear();
  EXPECT_TRUE(queue.idle());
  EXPECT_FALSE(queue.behind(t0 + 120s));
}

}  // namespace
}  // namespace pellora::server
