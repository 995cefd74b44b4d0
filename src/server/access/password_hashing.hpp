// Password, booth-code and PIN hashing. scrypt takes tens of milliseconds and most of a core, so it
// runs on a small worker pool and its result is posted back to the event loop: a burst of sign-in
// attempts must never hold up DMX output or other requests.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "common/json.hpp"
#include "server/access/accounts.hpp"

namespace pellora::server {

namespace asio = boost::asio;

// salt = 16 random bytes as hex; hash = scrypt(secret, the salt's hex text), N=16384, r=8, p=1, 64 bytes.
PasswordHash hashPasswordNow(std::string_view secret);
std::string scryptHex(std::string_view secret, std::string_view salt);

class PasswordHasher {
 public:
  explicit PasswordHasher(std::size_t threads);
  ~PasswordHasher();
  PasswordHasher(const PasswordHasher&) = delete;
  PasswordHasher& operator=(const PasswordHasher&) = delete;

  // `hashPassword`.
  asio::awaitable<PasswordHash> hashPassword(std::string secret);

  // `checkPassword`: false at once when `entered` is not text or is longer than 128 characters;
  // otherwise always computes a hash (with a dummy salt when there is no record), so the answer takes
  // as long whether or not the user exists.
  asio::awaitable<bool> checkPassword(std::optional<PasswordHash> record, const json::Value* entered);

  // The personal PIN hash: scrypt of the PIN with `saltText` (the workspace's fixed text followed by
  // the church's id) as salt, as 128 hex digits.
  asio::awaitable<std::string> personalPinHash(std::string pin, std::string saltText);

  // Lets queued work finish and ends the pool's threads.
  void stop();

 private:
  // Runs `work` on the pool and resumes the caller on its own executor with the result. The job is
  // held by a shared pointer so that nothing the coroutine machinery relocates owns its captures.
  // GCC 12 destroys temporaries of a co_await expression twice (a lambda argument among them), so the
  // initiation is a named local and the awaited call holds no other temporaries.
  template <typename Result>
  asio::awaitable<Result> offload(std::function<Result()> work) {
    auto job = std::make_shared<std::function<Result()>>(std::move(work));
    auto initiation = [this, job](auto handler) {
      // The loop counts the job as outstanding work, so it does not run dry (and end) while a
      // hash is still being computed for one of its requests.
      auto home =
          asio::prefer(asio::get_associated_executor(handler), asio::execution::outstanding_work.tracked);
      asio::post(pool_, [handler = std::move(handler), job, home]() mutable {
        std::exception_ptr failure;
        Result result{};
        try {
          result = (*job)();
        } catch (...) {
          failure = std::current_exception();
        }
        asio::post(home, [handler = std::move(handler), failure, result = std::move(result)]() mutable {
          std::move(handler)(failure, std::move(result));
        });
      });
    };
    Result result =
        co_await asio::async_initiate<const asio::use_awaitable_t<>, void(std::exception_ptr, Result)>(
            initiation, asio::use_awaitable);
    co_return result;
  }

  asio::thread_pool pool_;
  std::string dummySalt_;
};

}  // namespace pellora::server
