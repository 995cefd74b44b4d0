// The machine's network addresses: for the console's printed LAN addresses and for recognising a
// Host header that names this console.
#pragma once

#include <boost/asio/ip/address.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pellora::server {

struct InterfaceAddress {
  boost::asio::ip::address address;
  bool internal = false;  // loopback
};

// Every address of every interface that is up; empty when they cannot be listed.
std::vector<InterfaceAddress> listInterfaceAddresses();

// The non-loopback interface addresses as text (IPv6 without scope), for Host checks.
std::vector<std::string> ownAddressTexts();

// "http://" + address (IPv6 in brackets) + ":" + port.
std::string httpAddress(const boost::asio::ip::address& address, std::uint16_t port);

// `localAddress`: the bound address with "0.0.0.0" as "127.0.0.1" and "::" as "::1".
std::string localAddress(const boost::asio::ip::address& bound, std::uint16_t port);

// `lanAddresses`: the public origin alone when set; otherwise, bound to every interface, each
// non-internal IPv4 address (or, bound to IPv6, each such address without a scope id); bound to one
// address, that address unless it is a loopback one. Duplicates removed.
std::vector<std::string> lanAddresses(const boost::asio::ip::address& bound, std::uint16_t port,
                                      const std::optional<std::string>& publicOrigin,
                                      const std::vector<InterfaceAddress>& interfaces);

}  // namespace pellora::server
