/*
 * Translates numeric failure codes into POSIX names by scanning one of two constant tables. The
 * tables are separate because one number can mean different things in the two numberings: 5 is EIO
 * as an errno value but EACCES as a Win32 code. A caller must therefore pick the function that
 * matches the error's category. A code without a row gives an empty view, and the names are string
 * literals, so the returned views stay valid for the life of the program.
 */
#include <winsock2.h>

#include <cerrno>
#include <utility>

#include "platform/error_names.hpp"

namespace pellora::platform {
namespace {

struct Name {
  int value;
  std::string_view name;
};

// The failures a socket, a file or a serial port reports in practice.
constexpr Name kErrnoNames[] = {
    {EPERM, "EPERM"},
    {ENOENT, "ENOENT"},
    {EINTR, "EINTR"},
    {EIO, "EIO"},
    {EBADF, "EBADF"},
    {EAGAIN, "EAGAIN"},
    {ENOMEM, "ENOMEM"},
    {EACCES, "EACCES"},
    {EBUSY, "EBUSY"},
    {EEXIST, "EEXIST"},
    {ENODEV, "ENODEV"},
    {ENOTDIR, "ENOTDIR"},
    {EISDIR, "EISDIR"},
    {EINVAL, "EINVAL"},
    {EMFILE, "EMFILE"},
    {ENOSPC, "ENOSPC"},
    {EPIPE, "EPIPE"},
    {ERANGE, "ERANGE"},
    {ENOTSUP, "ENOTSUP"},
    {ETIMEDOUT, "ETIMEDOUT"},
    {ENOBUFS, "ENOBUFS"},
    {ECONNREFUSED, "ECONNREFUSED"},
    {ECONNRESET, "ECONNRESET"},
    {EADDRINUSE, "EADDRINUSE"},
    {EADDRNOTAVAIL, "EADDRNOTAVAIL"},
    {ENETDOWN, "ENETDOWN"},
    {ENETUNREACH, "ENETUNREACH"},
    {EHOSTUNREACH, "EHOSTUNREACH"},
    {EMSGSIZE, "EMSGSIZE"},
    {EWOULDBLOCK, "EWOULDBLOCK"},
    {EAFNOSUPPORT, "EAFNOSUPPORT"},
    {ENOTCONN, "ENOTCONN"},
    {ECONNABORTED, "ECONNABORTED"},
    {EINPROGRESS, "EINPROGRESS"},
};

// Winsock's codes and the Win32 codes a datagram send reports, by the POSIX names they stand for.
constexpr Name kSystemNames[] = {
    {WSAEINTR, "EINTR"},
    {WSAEBADF, "EBADF"},
    {WSAEACCES, "EACCES"},
    {WSAEFAULT, "EFAULT"},
    {WSAEINVAL, "EINVAL"},
    {WSAEMFILE, "EMFILE"},
    {WSAEWOULDBLOCK, "EAGAIN"},
    {WSAEINPROGRESS, "EINPROGRESS"},
    {WSAEALREADY, "EALREADY"},
    {WSAENOTSOCK, "ENOTSOCK"},
    {WSAEDESTADDRREQ, "EDESTADDRREQ"},
    {WSAEMSGSIZE, "EMSGSIZE"},
    {WSAEPROTOTYPE, "EPROTOTYPE"},
    {WSAENOPROTOOPT, "ENOPROTOOPT"},
    {WSAEPROTONOSUPPORT, "EPROTONOSUPPORT"},
    {WSAEOPNOTSUPP, "EOPNOTSUPP"},
    {WSAEAFNOSUPPORT, "EAFNOSUPPORT"},
    {WSAEADDRINUSE, "EADDRINUSE"},
    {WSAEADDRNOTAVAIL, "EADDRNOTAVAIL"},
    {WSAENETDOWN, "ENETDOWN"},
    {WSAENETUNREACH, "ENETUNREACH"},
    {WSAENETRESET, "ENETRESET"},
    {WSAECONNABORTED, "ECONNABORTED"},
    {WSAECONNRESET, "ECONNRESET"},
    {WSAENOBUFS, "ENOBUFS"},
    {WSAEISCONN, "EISCONN"},
    {WSAENOTCONN, "ENOTCONN"},
    {WSAESHUTDOWN, "ESHUTDOWN"},
    {WSAETIMEDOUT, "ETIMEDOUT"},
    {WSAECONNREFUSED, "ECONNREFUSED"},
    {WSAEHOSTDOWN, "EHOSTDOWN"},
    {WSAEHOSTUNREACH, "EHOSTUNREACH"},
    {1231 /* ERROR_NETWORK_UNREACHABLE */, "ENETUNREACH"},
    {1232 /* ERROR_HOST_UNREACHABLE */, "EHOSTUNREACH"},
    {1236 /* ERROR_CONNECTION_ABORTED */, "ECONNABORTED"},
    {1225 /* ERROR_CONNECTION_REFUSED */, "ECONNREFUSED"},
    {2 /* ERROR_FILE_NOT_FOUND */, "ENOENT"},
    {3 /* ERROR_PATH_NOT_FOUND */, "ENOENT"},
    {5 /* ERROR_ACCESS_DENIED */, "EACCES"},
    {32 /* ERROR_SHARING_VIOLATION */, "EBUSY"},
    {121 /* ERROR_SEM_TIMEOUT */, "ETIMEDOUT"},
    {1167 /* ERROR_DEVICE_NOT_CONNECTED */, "ENODEV"},
};

// Scans in table order, so the first of two rows with the same value wins. The array is taken by
// reference to let the compiler deduce its length N; a new row needs no count updated.
template <std::size_t N>
std::string_view find(const Name (&table)[N], int value) {
  for (const auto& [code, name] : table) {
    if (code == value) return name;
  }
  return {};
}

}  // namespace

std::string_view errnoName(int value) {
  return find(kErrnoNames, value);
}

// Expects a value from GetLastError or WSAGetLastError. Several codes may share a name: 2 and 3
// both give ENOENT, and 1231 gives the same ENETUNREACH as WSAENETUNREACH.
std::string_view systemErrorName(int value) {
  return find(kSystemNames, value);
}

}  // namespace pellora::platform
