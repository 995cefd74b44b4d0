// The two ends of a parent-child message channel and the Asio stream over one end: a socket pair on
// POSIX, an overlapped named pipe on Windows. Neither end is inheritable; the child's end reaches the
// child only through ProcessOptions::channel.
#pragma once

#include <boost/asio/any_io_executor.hpp>

#ifdef _WIN32
#include <boost/asio/windows/stream_handle.hpp>
#else
#include <boost/asio/local/stream_protocol.hpp>
#endif

#include "platform/private_files.hpp"

namespace pellora::platform {

#ifdef _WIN32
using MessageStream = boost::asio::windows::stream_handle;
#else
using MessageStream = boost::asio::local::stream_protocol::socket;
#endif

struct MessagePipe {
  NativeHandle parent;
  NativeHandle child;
};

// Throws std::system_error.
MessagePipe openMessagePipe();
void closeHandle(NativeHandle handle);
// Takes ownership of the handle.
MessageStream adoptMessageStream(const boost::asio::any_io_executor& executor, NativeHandle handle);

}  // namespace pellora::platform
