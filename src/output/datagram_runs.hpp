// How a frame's datagrams are handed to the system. A run of datagrams to one address, all of one
// size but the last (which may be shorter), can leave as one message that the system cuts up again
// (UDP segmentation offload), so a frame of 32 universes to one node costs one send rather than 32.
// The datagrams on the wire are the same either way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pellora::output {

// Where a datagram goes (an IPv4 address and port, as numbers) and its length.
struct DatagramShape {
  std::uint32_t address = 0;
  std::uint16_t port = 0;
  std::size_t size = 0;
  bool operator==(const DatagramShape&) const = default;
};

struct DatagramRun {
  std::size_t first = 0;
  std::size_t count = 0;
  bool operator==(const DatagramRun&) const = default;
};

inline constexpr std::size_t kMaxRunSegments = 64;    // what every kernel with the offload takes
inline constexpr std::size_t kMaxSegmentSize = 1472;  // one Ethernet frame of 1500 bytes, no fragments
inline constexpr std::size_t kMaxRunBytes = 65000;    // under the 65,507 bytes one UDP message can hold

// The datagrams in order, cut into runs that can each leave as one message: `runs` is overwritten.
// Datagrams too large for one Ethernet frame stand alone, as does every datagram when `together`
// is false.
void datagramRuns(std::span<const DatagramShape> shapes, bool together, std::vector<DatagramRun>& runs);

}  // namespace pellora::output
