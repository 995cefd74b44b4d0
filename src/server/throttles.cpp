/*
 * Counts failed sign-ins per key within a time window, together with attempts still running. A
 * `ThrottleAttempt` reserves a place when built and settles it once, through `fail` or `succeed`;
 * its destructor abandons an unsettled one, so an early return or exception releases the place.
 */
#include "server/throttles.hpp"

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
  // Running attempts count too, so parallel requests can't slip under the limit: 3 failures and 2
  // pending make 5.
  return failures(key, now) + (it == records_.end() ? 0 : it->second.pending);
}

void SignInThrottles::beginAttempt(std::string_view key) {
  auto [it, inserted] = records_.try_emplace(std::string(key));
  ++it->second.pending;
}

void SignInThrottles::fail(std::string_view key, std::int64_t now) {
  int count = failures(key, now);
  auto [it, inserted] = records_.try_emplace(std::string(key));
  Record& record = it->second;
  // The window starts at the first failure and later ones do not extend it. Once it has expired,
  // `failures` gives 0, and this failure opens a new window with a count of 1.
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
  // Remembered failures keep the record alive; otherwise abandoning an attempt would wipe them.
  if (it->second.pending == 0 && it->second.count == 0) {
    records_.erase(it);
  }
}

void SignInThrottles::sweep(std::int64_t now) {
  // A record with pending attempts stays even when expired, since they still have to be settled
  // against it.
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

}  // namespace pellora::server
