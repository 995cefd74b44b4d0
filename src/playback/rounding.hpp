// Rounding for the numbers frames are made of: finite and from 0 to 2^53. It gives exactly what
// json::roundHalfUp (JavaScript's Math.round) gives there, which a test checks, but without a library
// call: a frame of the largest rig rounds over half a million values.
#pragma once

#include <cstdint>

namespace pellora::playback {

inline double roundLevel(double value) {
  const double down = static_cast<double>(static_cast<std::int64_t>(value));
  return value - down >= 0.5 ? down + 1 : down;
}

}  // namespace pellora::playback
