/*
 * Waits on a process handle through Asio and reports the exit status from the completion handler.
 * Each watch has its own duplicate handle and a fresh flag shared with its handler. Cancelling
 * clears that flag as well as aborting the wait.
 */
#ifdef _WIN32
#include <windows.h>

#include <boost/asio/windows/object_handle.hpp>

#include "platform/exit_watcher.hpp"

namespace pellora::platform {

struct ExitWatcher::State {
  explicit State(const boost::asio::any_io_executor& executor) : executor(executor) {}
  boost::asio::any_io_executor executor;
  std::unique_ptr<boost::asio::windows::object_handle> handle;
  // A wait that completed just before cancel() may already have its handler queued with a success
  // code; this flag still stops it.
  std::shared_ptr<bool> live = std::make_shared<bool>(true);
};

ExitWatcher::ExitWatcher(const boost::asio::any_io_executor& executor)
    : state_(std::make_shared<State>(executor)) {}

ExitWatcher::~ExitWatcher() {
  cancel();
}

void ExitWatcher::watch(Process& process, std::function<void(ExitStatus)> ended) {
  cancel();
  // The object_handle closes what it holds, so it gets a copy and the Process keeps its own
  // handle.
  HANDLE copy = nullptr;
  DuplicateHandle(GetCurrentProcess(), static_cast<HANDLE>(process.nativeHandle()), GetCurrentProcess(),
                  &copy, SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0);
  // A new flag, because setting the old one back to true would revive the replaced watch's queued
  // handler.
  state_->live = std::make_shared<bool>(true);
  state_->handle = std::make_unique<boost::asio::windows::object_handle>(state_->executor, copy);
  state_->handle->async_wait(
      [live = state_->live, &process, ended = std::move(ended)](const boost::system::error_code& ec) {
        if (ec || !*live) {
          return;
        }
        if (auto status = process.tryWait()) {
          ended(*status);
        }
      });
}

void ExitWatcher::cancel() {
  *state_->live = false;
  if (state_->handle) {
    boost::system::error_code ignored;
    state_->handle->cancel(ignored);
  }
}

}  // namespace pellora::platform
#endif
