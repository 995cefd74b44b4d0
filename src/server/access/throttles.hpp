// Sign-in throttling: a run of failures from one address (or, for personal PINs, from everywhere)
// closes that door for a minute.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace pellora::server {

namespace asio = boost::asio;

inline constexpr int kSignInFailureLimit = 8;
inline constexpr int kPersonalPinFailureLimit = 5;
inline constexpr std::int64_t kThrottleWindowMs = 60000;

class SignInThrottles {
 public:
  // Failures counted for the key now: the record's count while its window lasts, else 0.
  int failures(std::string_view key, std::int64_t now) const;
  // Failures plus attempts still being checked. Hashing runs off the loop, so attempts overlap; an
  // attempt in progress counts against the limit until its verdict, or a burst sent all at once
  // would get past the limit before the first failure is recorded.
  int attemptsAgainstLimit(std::string_view key, std::int64_t now) const;

  // Attempts on the key whose verdict is still being worked out.
  int pending(std::string_view key) const;

  void beginAttempt(std::string_view key);
  // The attempt failed: one more failure; the window starts at the first failure.
  void fail(std::string_view key, std::int64_t now);
  // The attempt succeeded: the record goes.
  void succeed(std::string_view key);
  // The attempt ended without a verdict (it failed for another reason).
  void abandon(std::string_view key);

  // Drops records whose window has passed and that have no attempt in progress.
  void sweep(std::int64_t now);

  std::size_t size() const { return records_.size(); }

 private:
  struct Record {
    int count = 0;
    std::int64_t until = 0;
    int pending = 0;
  };
  std::map<std::string, Record, std::less<>> records_;
};

// Waits until no attempt on the key is still being checked. Attempts on one key take turns, so a
// burst of correct sign-ins is never refused for failures that have not happened, and a burst of
// guesses still meets the limit after the eighth failure.
asio::awaitable<void> awaitTurn(const SignInThrottles& throttles, std::string_view key);

// Ties one attempt to its verdict: an attempt left without one is abandoned when this goes away
// (for example when the client disconnects while its password is being hashed).
class ThrottleAttempt {
 public:
  ThrottleAttempt(SignInThrottles& throttles, std::string key);
  ~ThrottleAttempt();
  ThrottleAttempt(const ThrottleAttempt&) = delete;
  ThrottleAttempt& operator=(const ThrottleAttempt&) = delete;

  void fail(std::int64_t now);
  void succeed();

 private:
  SignInThrottles& throttles_;
  std::string key_;
  bool settled_ = false;
};

}  // namespace pellora::server
