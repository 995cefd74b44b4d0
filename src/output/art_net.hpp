// ArtDmx, the one Art-Net packet the console sends. It only transmits: no ArtPoll, no ArtSync, and
// it never listens for replies.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace pellora::output {

inline constexpr std::uint16_t kArtNetPort = 6454;
inline constexpr std::size_t kArtDmxSize = 18 + 512;

using ArtDmxPacket = std::array<std::uint8_t, kArtDmxSize>;

// portAddress is the 15-bit Port-Address (Net, Sub-Net, Universe); sequence 1-255 (0 tells the node
// not to reorder). Throws std::invalid_argument "ArtDmx requires a 15-bit port address and 512
// channels." for any other port address or a level count other than 512.
ArtDmxPacket buildArtDmx(int portAddress, std::uint8_t sequence, std::span<const std::uint8_t> levels);

}  // namespace pellora::output
