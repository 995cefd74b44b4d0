// Learning on an event loop that a child process has ended, without a thread blocked in a wait.
#pragma once

#include <boost/asio/any_io_executor.hpp>

#include <functional>
#include <memory>

#include "platform/process.hpp"

namespace pellora::platform {

class ExitWatcher {
 public:
  // Create it before starting the children it watches: on POSIX it listens for SIGCHLD from then on.
  explicit ExitWatcher(const boost::asio::any_io_executor& executor);
  ~ExitWatcher();
  ExitWatcher(const ExitWatcher&) = delete;
  ExitWatcher& operator=(const ExitWatcher&) = delete;

  // Calls `ended` once, on the executor, with the exit status of `process` (which must outlive the
  // watch). One process at a time; a new watch replaces the old one.
  void watch(Process& process, std::function<void(ExitStatus)> ended);
  // Stops listening; no callback follows.
  void cancel();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace pellora::platform
