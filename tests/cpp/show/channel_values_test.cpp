// Full values through the byte slots of a universe buffer: every width round-trips, including the
// extremes of a 32-bit channel, and writing one channel never touches its neighbours.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>

#include "common/json.hpp"
#include "show/profiles.hpp"

namespace pellora::show {
namespace {

// Channel 0 is 8-bit, 1 is 16-bit (fine 2), 3 is 24-bit (fine 4, 5), 6 is 32-bit (fine 7, 8, 9).
const json::Value& widths() {
  static const json::Value profile = json::parse(R"({"id": "w", "name": "W", "mode": "10 ch",
    "manufacturer": "A", "type": "other", "channels": [
      {"name": "A", "role": "other", "default": 0},
      {"name": "B", "role": "other", "default": 0, "fine": [2]}, {"name": "b", "role": "other", "default": 0},
      {"name": "C", "role": "other", "default": 0, "fine": [4, 5]}, {"name": "c1", "role": "other", "default": 0},
      {"name": "c2", "role": "other", "default": 0},
      {"name": "D", "role": "other", "default": 0, "fine": [7, 8, 9]}, {"name": "d1", "role": "other", "default": 0},
      {"name": "d2", "role": "other", "default": 0}, {"name": "d3", "role": "other", "default": 0}]})");
  return profile;
}

TEST(ChannelValues, EveryWidthRoundTripsInsideAUniverseBuffer) {
  const json::Value& profile = widths();
  validateProfile(profile);
  const std::array<std::size_t, 4> coarse = {0, 1, 3, 6};
  const std::array<std::uint64_t, 4> maxima = {255, 65535, 16777215, 4294967295};
  std::mt19937_64 random(7);
  constexpr std::size_t kOffset = 502;  // the fixture's last slot is the universe's last, address 512
  for (std::size_t w = 0; w < coarse.size(); ++w) {
    EXPECT_EQ(channelMaxValue(profileChannels(profile)[coarse[w]]), maxima[w]);
    std::vector<std::uint64_t> values = {0, 1, 255, 256, maxima[w] / 2, maxima[w] - 1, maxima[w]};
    for (int i = 0; i < 2000; ++i) values.push_back(random() % (maxima[w] + 1));
    for (std::uint64_t value : values) {
      if (value > maxima[w]) continue;
      std::array<std::uint8_t, 512> universe;
      universe.fill(0xA5);
      writeChannelValue(profile, coarse[w], value, universe, kOffset);
      ASSERT_EQ(readChannelValue(profile, coarse[w], universe, kOffset), value) << "width " << w;
      for (std::size_t slot = 0; slot < kOffset; ++slot) ASSERT_EQ(universe[slot], 0xA5);
    }
  }
}

TEST(ChannelValues, WritingOneChannelLeavesTheOthers) {
  const json::Value& profile = widths();
  std::vector<std::uint8_t> levels(10, 0);
  writeChannelValue(profile, 6, 4294967295u, levels);
  writeChannelValue(profile, 1, 258, levels);
  EXPECT_EQ(readChannelValue(profile, 6, levels), 4294967295u);
  EXPECT_EQ(readChannelValue(profile, 1, levels), 258u);
  EXPECT_EQ(readChannelValue(profile, 3, levels), 0u);
  EXPECT_EQ(levels, (std::vector<std::uint8_t>{0, 1, 2, 0, 0, 0, 255, 255, 255, 255}));
}

TEST(ChannelValues, SlotsOutsideTheBufferReadAsZeroAndAreNotWritten) {
  const json::Value& profile = widths();
  std::vector<std::uint8_t> levels(8, 9);  // the 32-bit channel's last two slots are missing
  writeChannelValue(profile, 6, 0x01020304, levels);
  EXPECT_EQ(levels[6], 1);
  EXPECT_EQ(levels[7], 2);
  EXPECT_EQ(readChannelValue(profile, 6, levels), 0x01020000u);
  EXPECT_EQ(readChannelValue(profile, 42, levels), 0u);
}

}  // namespace
}  // namespace pellora::show
