#ifndef _WIN32
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>

#include <csignal>

#include "platform/exit_watcher.hpp"

namespace pellora::platform {

struct ExitWatcher::State : std::enable_shared_from_this<State> {
  explicit State(const boost::asio::any_io_executor& executor)
      : executor(executor), signals(executor, SIGCHLD) {}

  void check() {
    if (process == nullptr) {
      return;
    }
    if (auto status = process->tryWait()) {
      process = nullptr;
      auto done = std::move(ended);
      ended = nullptr;
      done(*status);
    }
  }

  void listen() {
    // A callback may cancel the watch from inside check(); nothing must be left waiting then.
    if (listening || process == nullptr) {
      return;
    }
    listening = true;
    signals.async_wait([self = shared_from_this()](const boost::system::error_code& ec, int) {
      self->listening = false;
      if (ec) {
        return;
      }
      // Signals merge, and other children (the browser opener) raise them too: look, then listen on.
      self->check();
      self->listen();
    });
  }

  boost::asio::any_io_executor executor;
  boost::asio::signal_set signals;
  Process* process = nullptr;
  std::function<void(ExitStatus)> ended;
  bool listening = false;
};

ExitWatcher::ExitWatcher(const boost::asio::any_io_executor& executor)
    : state_(std::make_shared<State>(executor)) {}

ExitWatcher::~ExitWatcher() {
  cancel();
}

void ExitWatcher::watch(Process& process, std::function<void(ExitStatus)> ended) {
  state_->process = &process;
  state_->ended = std::move(ended);
  state_->listen();
  // It may have ended before anything was listening for it.
  boost::asio::post(state_->executor, [self = state_] { self->check(); });
}

void ExitWatcher::cancel() {
  state_->process = nullptr;
  state_->ended = nullptr;
  boost::system::error_code ignored;
  state_->signals.cancel(ignored);
}

}  // namespace pellora::platform
#endif
