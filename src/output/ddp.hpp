// DDP (Distributed Display Protocol, version 1) for pixel controllers: a controller's whole buffer
// every frame, cut into datagrams of at most 1440 data bytes; the last one carries PUSH so the
// controller shows the frame only when all of it has arrived.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pellora::output {

inline constexpr std::uint16_t kDdpPort = 4048;
inline constexpr std::size_t kDdpHeaderSize = 10;
inline constexpr std::size_t kDdpMaxData = 1440;  // 480 RGB or 360 RGBW pixels

struct DdpPackets {
  std::vector<std::vector<std::uint8_t>> packets;
  int lastSequence = 0;  // the sequence of the last packet, to pass in with the next frame
};

// lastSequence is the controller's previous last sequence (0 when none); sequences run 1..15.
DdpPackets buildDdpPackets(std::span<const std::uint8_t> buffer, int bytesPerPixel, int lastSequence);

}  // namespace pellora::output
