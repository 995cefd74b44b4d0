// The cross-fade looks its bytes up in a table worked out at each progress; every pair of bytes must
// come out as the direct formula gives it, also at the progress values where halves round.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "playback/byte_blend.hpp"

namespace pellora::playback {
namespace {

TEST(ByteBlend, EveryPairMatchesTheDirectFormula) {
  std::mt19937 random(16);
  std::vector<double> progresses{0.0, 0.5, 0.25, 1.0 / 3, 0.999999, 1e-9, 0.1, 0.7};
  for (int i = 0; i < 24; ++i) progresses.push_back(std::uniform_real_distribution<double>(0, 1)(random));
  for (const double progress : progresses) {
    ByteBlend blend(progress);
    for (unsigned from = 0; from < 256; ++from) {
      for (unsigned to = 0; to < 256; ++to) {
        const double a = from;
        const auto expected = static_cast<std::uint8_t>(roundLevel(a + (to - a) * progress));
        ASSERT_EQ(blend(static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(to)), expected)
            << from << " -> " << to << " at " << progress;
      }
    }
  }
}

}  // namespace
}  // namespace pellora::playback
