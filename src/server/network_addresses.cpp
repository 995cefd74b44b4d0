/*
 * Lists the addresses of this machine and turns them into text for people and for Host checks.
 * listInterfaceAddresses hides the platform difference: getifaddrs on POSIX and
 * GetAdaptersAddresses on Windows both end as the same address and loopback flag. ownAddressTexts
 * gives bare addresses, while localAddress and lanAddresses use httpAddress to add scheme and
 * port. lanAddresses takes the interface list as an argument, so its result depends only on its
 * inputs.
 */
#include "server/network_addresses.hpp"

#include <algorithm>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
// iphlpapi.h needs the socket types declared first.
#include <iphlpapi.h>

#include <vector>
#else
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace pellora::server {

namespace ip = boost::asio::ip;

std::vector<InterfaceAddress> listInterfaceAddresses() {
  std::vector<InterfaceAddress> result;
#ifndef _WIN32
  ifaddrs* list = nullptr;
  // On failure there is no list to free, so the empty result is returned at once.
  if (getifaddrs(&list) != 0) {
    return result;
  }
  for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // An interface can appear without an address, so the null test must come before the family is
    // read.
    if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0) {
      continue;
    }
    bool internal = (entry->ifa_flags & IFF_LOOPBACK) != 0;
    if (entry->ifa_addr->sa_family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
      ip::address_v4::bytes_type bytes;
      // The socket structure holds the address in network byte order, the order bytes_type
      // expects, so the bytes are copied without swapping: 7F 00 00 01 becomes 127.0.0.1.
      std::copy_n(reinterpret_cast<const unsigned char*>(&in->sin_addr), 4, bytes.begin());
      result.push_back({ip::address_v4(bytes), internal});
    } else if (entry->ifa_addr->sa_family == AF_INET6) {
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
      ip::address_v6::bytes_type bytes;
      std::copy_n(reinterpret_cast<const unsigned char*>(&in6->sin6_addr), 16, bytes.begin());
      // The scope id is kept because link-local addresses need it, and lanAddresses uses it to
      // leave them out.
      result.push_back({ip::address_v6(bytes, in6->sin6_scope_id), internal});
    }
  }
  // Freed only after the loop, since the entries and their addresses belong to this list; the
  // results hold copies.
  freeifaddrs(list);
#else
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  // Starts as an overflow so that the loop runs at least once.
  ULONG status = ERROR_BUFFER_OVERFLOW;
  // The list can grow between the sizing call and the real one; a few tries cover that.
  for (int attempt = 0; attempt < 3 && status == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size);
    // When the buffer is too small, the call stores the needed size in `size`, and the next
    // attempt resizes to it. Another error ends the loop.
    status = GetAdaptersAddresses(AF_UNSPEC,
                                  GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                                  nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  if (status != NO_ERROR) {
    return result;
  }
  // The adapters and their addresses are linked inside `buffer`, which must not be resized or
  // destroyed during this walk.
  for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter != nullptr;
       adapter = adapter->Next) {
    if (adapter->OperStatus != IfOperStatusUp) {
      continue;
    }
    bool internal = adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
    for (auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr; unicast = unicast->Next) {
      const sockaddr* address = unicast->Address.lpSockaddr;
      if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        ip::address_v4::bytes_type bytes;
        std::copy_n(reinterpret_cast<const unsigned char*>(&in->sin_addr), 4, bytes.begin());
        result.push_back({ip::address_v4(bytes), internal});
      } else if (address->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        ip::address_v6::bytes_type bytes;
        std::copy_n(reinterpret_cast<const unsigned char*>(&in6->sin6_addr), 16, bytes.begin());
        result.push_back({ip::address_v6(bytes, in6->sin6_scope_id), internal});
      }
    }
  }
#endif
  return result;
}

std::vector<std::string> ownAddressTexts() {
  std::vector<std::string> texts;
  for (const auto& entry : listInterfaceAddresses()) {
    if (entry.internal) {
      continue;
    }
    if (entry.address.is_v6()) {
      auto v6 = entry.address.to_v6();
      // With a scope id the text would end in a percent sign and the scope, and would not match an
      // address written without one.
      v6.scope_id(0);
      texts.push_back(v6.to_string());
    } else {
      texts.push_back(entry.address.to_string());
    }
  }
  return texts;
}

std::string httpAddress(const ip::address& address, std::uint16_t port) {
  std::string host = address.to_string();
  if (address.is_v6()) {
    // Brackets separate the colons of an IPv6 address from the one before the port: ::1 with port
    // 8080 gives [::1]:8080.
    host = "[" + host + "]";
  }
  return "http://" + host + ":" + std::to_string(port);
}

std::string localAddress(const ip::address& bound, std::uint16_t port) {
  // The unspecified address means listening on all interfaces and is not one to connect to, so
  // loopback of the same family takes its place.
  if (bound.is_unspecified()) {
    return httpAddress(
        bound.is_v6() ? ip::address(ip::address_v6::loopback()) : ip::address(ip::address_v4::loopback()),
        port);
  }
  return httpAddress(bound, port);
}

std::vector<std::string> lanAddresses(const ip::address& bound, std::uint16_t port,
                                      const std::optional<std::string>& publicOrigin,
                                      const std::vector<InterfaceAddress>& interfaces) {
  // Returned as given, without adding the port or looking at the interfaces.
  if (publicOrigin) {
    return {*publicOrigin};
  }
  std::vector<std::string> result;
  // Compares the finished text and keeps the first occurrence, so the order follows the interface
  // list.
  auto add = [&](const std::string& address) {
    if (std::find(result.begin(), result.end(), address) == result.end()) {
      result.push_back(address);
    }
  };
  if (bound.is_unspecified()) {
    for (const auto& entry : interfaces) {
      if (entry.internal) {
        continue;
      }
      if (entry.address.is_v4()) {
        add(httpAddress(entry.address, port));
      } else if (bound.is_v6() && entry.address.to_v6().scope_id() == 0) {
        add(httpAddress(entry.address, port));
      }
    }
  } else if (bound != ip::address(ip::address_v4::loopback()) &&
             bound != ip::address(ip::address_v6::loopback())) {
    // A bind to either loopback address skips this and gives an empty list, since other devices
    // cannot reach it.
    add(httpAddress(bound, port));
  }
  return result;
}

}  // namespace pellora::server
