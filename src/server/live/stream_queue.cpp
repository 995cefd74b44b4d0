#include "server/live/stream_queue.hpp"

#include <algorithm>

namespace pellora::server {

void StreamQueue::push(std::string_view text, bool replaces, Clock::time_point now) {
  // The stall clock starts when bytes begin to wait, not at the last write of long ago.
  if (idle()) lastProgress_ = now;
  if (replaces) {
    waiting_.assign(text);
    waitingUpdates_ = 0;
  } else {
    waiting_.append(text);
    waitingUpdates_ += text.size();
  }
}

std::string_view StreamQueue::nextPiece() {
  if (offset_ == writing_.size()) {
    if (waiting_.empty()) return {};
    writing_.swap(waiting_);
    waiting_.clear();
    waitingUpdates_ = 0;
    offset_ = 0;
  }
  piece_ = std::min(kStreamPieceSize, writing_.size() - offset_);
  return std::string_view(writing_).substr(offset_, piece_);
}

void StreamQueue::written(Clock::time_point now) {
  offset_ += piece_;
  piece_ = 0;
  lastProgress_ = now;
  if (offset_ == writing_.size()) {
    // Give a large event's memory back once it is out.
    std::string().swap(writing_);
    offset_ = 0;
  }
}

void StreamQueue::clear() {
  std::string().swap(writing_);
  std::string().swap(waiting_);
  offset_ = 0;
  piece_ = 0;
  waitingUpdates_ = 0;
}

bool StreamQueue::behind(Clock::time_point now) const {
  if (waitingUpdates_ > kStreamBacklogLimit) return true;
  return !idle() && now - lastProgress_ > kStreamStallLimit;
}

}  // namespace pellora::server
