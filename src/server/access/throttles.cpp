/*
 * Counts failed sign-ins per key in a fixed window, together with attempts whose verdict is still
 * pending. A caller waits in awaitTurn, then holds a ThrottleAttempt: its constructor reserves a
 * place on the key, and fail, succeed or the destructor gives that place back once. Times are
 * milliseconds passed in by the caller. The map has no lock of its own, so calls must not overlap.
 */
#include "server/access/throttles.hpp"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>

namespace pellora::server {

int SignInThrottles::failures(std::string_view key, std::int64_t now) const {
  auto it = records_.find(key);
  if (it == records_.end() || it->second.until <= now) {
    return 0;
  }
  return it->second.count;
}

int SignInThrottles::attemptsAgainstLimit(std::string_view key, std::int64_t now) const {
  auto it = records_.find(key);
  return failures(key, now) + (it == records_.end() ? 0 : it->second.pending);
}

void SignInThrottles::beginAttempt(std::string_view key) {
  auto [it, inserted] = records_.try_emplace(std::string(key));
  ++it->second.pending;
}

// The window does not slide. A first failure at 10000 sets until to 70000, a second at 40000
// leaves it there, and one at 70000 finds the old count expired and starts again at 1 with until
// 130000.
void SignInThrottles::fail(std::string_view key, std::int64_t now) {
  int count = failures(key, now);
  auto [it, inserted] = records_.try_emplace(std::string(key));
  Record& record = it->second;
  record.until = count > 0 ? record.until : now + kThrottleWindowMs;
  record.count = count + 1;
  if (record.pending > 0) {
    --record.pending;
  }
}

void SignInThrottles::succeed(std::string_view key) {
  auto it = records_.find(key);
  if (it == records_.end()) {
    return;
  }
  // Other attempts still running keep their reservation; the failures are forgiven.
  int pending = it->second.pending > 0 ? it->second.pending - 1 : 0;
  if (pending == 0) {
    records_.erase(it);
  } else {
    it->second = Record{0, 0, pending};
  }
}

void SignInThrottles::abandon(std::string_view key) {
  auto it = records_.find(key);
  if (it == records_.end()) {
    return;
  }
  if (it->second.pending > 0) {
    --it->second.pending;
  }
  // Failures already recorded outlive an abandoned attempt; otherwise ending an attempt early
  // would wipe the count.
  if (it->second.pending == 0 && it->second.count == 0) {
    records_.erase(it);
  }
}

void SignInThrottles::sweep(std::int64_t now) {
  std::erase_if(records_,
                [now](const auto& entry) { return entry.second.until <= now && entry.second.pending == 0; });
}

ThrottleAttempt::ThrottleAttempt(SignInThrottles& throttles, std::string key)
    : throttles_(throttles), key_(std::move(key)) {
  throttles_.beginAttempt(key_);
}

ThrottleAttempt::~ThrottleAttempt() {
  if (!settled_) {
    throttles_.abandon(key_);
  }
}

void ThrottleAttempt::fail(std::int64_t now) {
  if (!settled_) {
    settled_ = true;
    throttles_.fail(key_, now);
  }
}

void ThrottleAttempt::succeed() {
  if (!settled_) {
    settled_ = true;
    throttles_.succeed(key_);
  }
}

int SignInThrottles::pending(std::string_view key) const {
  auto record = records_.find(key);
  return record == records_.end() ? 0 : record->second.pending;
}

asio::awaitable<void> awaitTurn(const SignInThrottles& throttles, std::string_view key) {
  // Copied because the caller's characters may be gone after a suspension. Waiting reserves
  // nothing, so the caller has to begin its attempt without suspending in between, or two waiters
  // can go ahead together.
  const std::string name(key);
  if (throttles.pending(name) == 0) co_return;
  asio::steady_timer pause(co_await asio::this_coro::executor);
  while (throttles.pending(name) > 0) {
    pause.expires_after(std::chrono::milliseconds(5));
    boost::system::error_code ignored;
    co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }
}

}  // namespace pellora::server
