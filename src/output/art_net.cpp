/*
 * Builds a complete ArtDmx packet in a fixed-size array, an 18-byte header followed by the 512
 * levels, and leaves sending to the caller.
 */
#include "output/art_net.hpp"

#include <algorithm>
#include <stdexcept>

#include "output/frame_source.hpp"

namespace pellora::output {

ArtDmxPacket buildArtDmx(int portAddress, std::uint8_t sequence, std::span<const std::uint8_t> levels) {
  // Checked before anything is written, since the copy below relies on exactly 512 levels to fill
  // the packet.
  if (portAddress < 0 || portAddress > 0x7FFF || levels.size() != kUniverseSlots) {
    throw std::invalid_argument("ArtDmx requires a 15-bit port address and 512 channels.");
  }
  ArtDmxPacket packet{};
  constexpr std::uint8_t header[] = {'A',  'r', 't', '-',  'N',
                                     'e',  't', 0,   0x00, 0x50,  // OpDmx, low byte first
                                     0x00, 14};                   // protocol version, high byte first
  std::copy(std::begin(header), std::end(header), packet.begin());
  packet[12] = sequence;
  packet[13] = 0;  // physical input port: informational only
  // Low byte first, unlike the length: port address 0x0123 is stored as 23 01.
  packet[14] = static_cast<std::uint8_t>(portAddress & 0xFF);
  packet[15] = static_cast<std::uint8_t>(portAddress >> 8);
  packet[16] = 0x02;  // length 512, high byte first
  packet[17] = 0x00;
  std::copy(levels.begin(), levels.end(), packet.begin() + 18);
  return packet;
}

}  // namespace pellora::output
