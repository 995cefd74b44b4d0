// The DMX slots of a universe and which fixture holds each, built once from a show's fixtures, and
// the placement rule that keeps fixtures inside their universe and apart from one another.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>

#include "common/json.hpp"

namespace pellora::show {

// The slots of a universe; DMX addresses run from 1 to this.
inline constexpr std::size_t kUniverseSize = 512;

// For each address of one universe, the index in the show's `fixtures` of the fixture on it.
class UniverseSlots {
 public:
  UniverseSlots() { slots_.fill(-1); }

  // The fixture on the address (1 to kUniverseSize), or -1 when the address is free.
  int holder(std::int64_t address) const { return slots_[static_cast<std::size_t>(address - 1)]; }
  // The fixture on the lowest taken one of `count` addresses from `first`, or -1 when all are free.
  // The addresses must lie inside the universe (placementStart).
  int firstHolder(std::int64_t first, std::int64_t count) const;
  // The fixture takes those of `count` addresses from `first` that lie inside the universe and that
  // no earlier fixture holds.
  void place(std::int64_t first, std::int64_t count, int fixture);
  // The first address from which `count` addresses in a row are free (first fit), or nullopt.
  std::optional<std::int64_t> firstFit(std::int64_t count) const;

 private:
  std::array<int, kUniverseSize> slots_;
};

// The start address when `count` addresses from `address` lie inside a universe: `address` is a
// whole number from 1 to kUniverseSize and its last address at most kUniverseSize.
std::optional<std::int64_t> placementStart(const json::Value& address, std::int64_t count);

// Where a fixture is patched: its universe number and start address, when the universe is a finite
// number and the address a whole number from 1 to kUniverseSize.
struct Placement {
  double universe;
  std::int64_t start;
};
std::optional<Placement> placementOf(const json::Value& fixture);

// The slots of every universe of a show, by universe number.
class PatchSlots {
 public:
  // A fixture's channel count, or nullopt when its profile is unknown.
  using ChannelCount = std::function<std::optional<std::size_t>(const json::Value& fixture)>;
  using Include = std::function<bool(const json::Value& fixture)>;

  PatchSlots() = default;
  // The fixtures that `include` takes, in list order: each with a finite universe number, a whole
  // address from 1 to kUniverseSize and a channel count holds its addresses, a slot keeping the
  // first fixture on it.
  PatchSlots(const json::Array& fixtures, const ChannelCount& channelCount, const Include& include);

  // The universe's slots (all free until a fixture is placed).
  UniverseSlots& universe(double number) { return universes_[number]; }

 private:
  std::unordered_map<double, UniverseSlots> universes_;
};

}  // namespace pellora::show
