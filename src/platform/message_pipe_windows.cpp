/*
 * Builds the channel from a named pipe whose two ends are both opened in this process, one as
 * server and one as client. Both use overlapped I/O, which Asio's stream_handle requires. The pipe
 * carries plain bytes without message boundaries, and the null security attributes keep both
 * handles from being inherited.
 */
#ifdef _WIN32
#include <windows.h>

#include <random>
#include <string>
#include <system_error>

#include "platform/message_pipe.hpp"

namespace pellora::platform {

MessagePipe openMessagePipe() {
  std::random_device random;
  std::wstring name = L"\\\\.\\pipe\\pellora-booth-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                      std::to_wstring(random()) + std::to_wstring(random());
  // One instance, created first by us: nobody else can slip in as the other end.
  HANDLE parent = CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 64 * 1024, 64 * 1024,
      0, nullptr);
  if (parent == INVALID_HANDLE_VALUE) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "cannot open the message channel");
  }
  // Opening the client end takes the pipe's single instance and connects the two ends, so no
  // separate wait for a connection is needed.
  HANDLE child = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED, nullptr);
  if (child == INVALID_HANDLE_VALUE) {
    // Saved first because CloseHandle may overwrite the thread's last error.
    DWORD error = GetLastError();
    CloseHandle(parent);
    throw std::system_error(static_cast<int>(error), std::system_category(),
                            "cannot open the message channel");
  }
  return {parent, child};
}

void closeHandle(NativeHandle handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
  }
}

MessageStream adoptMessageStream(const boost::asio::any_io_executor& executor, NativeHandle handle) {
  return MessageStream(executor, handle);
}

}  // namespace pellora::platform
#endif
