// The cross-fade of pixel bytes at one progress: a + (b - a) x progress, rounded halves up, exactly
// as the browser works it out. A frame of the largest rig blends over a quarter of a million bytes
// but only 256 x 256 pairs exist, so each pair is worked out once, a row of `a` at a time on first use.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>

#include "playback/rounding.hpp"

namespace pellora::playback {

class ByteBlend {
 public:
  explicit ByteBlend(double progress) : progress_(progress) {}

  std::uint8_t operator()(std::uint8_t from, std::uint8_t to) {
    if (!ready_[from]) fillRow(from);
    return table_[from * 256u + to];
  }

  // The blend worked out directly, without the table.
  static std::uint8_t direct(std::uint8_t from, std::uint8_t to, double progress) {
    const double a = from;
    return static_cast<std::uint8_t>(roundLevel(a + (to - a) * progress));
  }

 private:
  void fillRow(std::uint8_t from) {
    for (unsigned to = 0; to < 256; ++to) {
      table_[from * 256u + to] = direct(from, static_cast<std::uint8_t>(to), progress_);
    }
    ready_.set(from);
  }

  double progress_;
  std::bitset<256> ready_;
  std::array<std::uint8_t, 256 * 256> table_;
};

}  // namespace pellora::playback
