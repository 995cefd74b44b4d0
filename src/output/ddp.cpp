/*
 * Cuts one controller's buffer into packets that each carry their own byte offset; the only state
 * between frames is the sequence number, which the caller passes in and gets back.
 */
#include "output/ddp.hpp"

#include <algorithm>

namespace pellora::output {

namespace {

constexpr std::uint8_t kVersion1 = 0x40;
constexpr std::uint8_t kPush = 0x01;
constexpr std::uint8_t kTypeRgb8 = 0x0B;
constexpr std::uint8_t kTypeRgbw8 = 0x1B;
constexpr std::uint8_t kDefaultOutput = 1;

}  // namespace

DdpPackets buildDdpPackets(std::span<const std::uint8_t> buffer, int bytesPerPixel, int lastSequence) {
  DdpPackets result;
  int sequence = lastSequence;
  for (std::size_t offset = 0; offset < buffer.size(); offset += kDdpMaxData) {
    const std::size_t length = std::min(kDdpMaxData, buffer.size() - offset);
    // Wraps from 15 to 1 and skips 0: after 14 come 15, 1, 2.
    sequence = sequence % 15 + 1;
    std::vector<std::uint8_t> packet(kDdpHeaderSize + length);
    // Only the packet that reaches the buffer's end gets PUSH: 3000 bytes leave as 1440, 1440 and
    // 120, with PUSH on the third.
    packet[0] = offset + length == buffer.size() ? kVersion1 | kPush : kVersion1;
    packet[1] = static_cast<std::uint8_t>(sequence);
    packet[2] = bytesPerPixel == 4 ? kTypeRgbw8 : kTypeRgb8;
    packet[3] = kDefaultOutput;
    // High byte first: offset 1440 becomes 00 00 05 A0.
    for (int i = 0; i < 4; ++i) packet[4 + i] = static_cast<std::uint8_t>(offset >> (24 - 8 * i));
    packet[8] = static_cast<std::uint8_t>(length >> 8);
    packet[9] = static_cast<std::uint8_t>(length);
    std::copy_n(buffer.begin() + static_cast<std::ptrdiff_t>(offset), length,
                packet.begin() + kDdpHeaderSize);
    result.packets.push_back(std::move(packet));
  }
  result.lastSequence = result.packets.empty() ? lastSequence : sequence;
  return result;
}

}  // namespace pellora::output
