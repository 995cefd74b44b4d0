/*
 * Records which fixture holds each DMX address and answers overlap and free-space questions from
 * that record. Addresses start at 1 and array positions at 0, hence the `address - 1`. A range
 * must pass placementStart before firstHolder, which reads slots without a bounds check, while
 * place stops at the end of the universe itself.
 */
#include "show/occupancy.hpp"

#include "show/value_rules.hpp"

namespace pellora::show {

int UniverseSlots::firstHolder(std::int64_t first, std::int64_t count) const {
  for (std::int64_t address = first; address < first + count; ++address) {
    if (const int fixture = holder(address); fixture >= 0) return fixture;
  }
  return -1;
}

void UniverseSlots::place(std::int64_t first, std::int64_t count, int fixture) {
  for (std::int64_t address = first;
       address < first + count && address <= static_cast<std::int64_t>(kUniverseSize); ++address) {
    int& slot = slots_[static_cast<std::size_t>(address - 1)];
    if (slot < 0) slot = fixture;
  }
}

std::optional<std::int64_t> UniverseSlots::firstFit(std::int64_t count) const {
  std::int64_t run = 0;
  for (std::int64_t address = 1; address <= static_cast<std::int64_t>(kUniverseSize); ++address) {
    // With 1, 2 and 5 taken and a count of 3, the run reaches 3 at address 8 and 6 is returned.
    // The count must be at least 1, because a taken address leaves the run at 0.
    run = holder(address) >= 0 ? 0 : run + 1;
    if (run == count) return address - count + 1;
  }
  return std::nullopt;
}

std::optional<std::int64_t> placementStart(const json::Value& address, std::int64_t count) {
  const auto start = wholeIn(address, 1, static_cast<double>(kUniverseSize));
  // Three channels from 510 end at 512 and fit; four do not.
  if (!start || *start + count - 1 > static_cast<std::int64_t>(kUniverseSize)) return std::nullopt;
  return start;
}

std::optional<Placement> placementOf(const json::Value& fixture) {
  const auto universe = json::finiteNumber(json::member(fixture, "universe"));
  const json::Value* address = json::member(fixture, "address");
  const auto start = address ? wholeIn(*address, 1, static_cast<double>(kUniverseSize)) : std::nullopt;
  if (!universe || !start) return std::nullopt;
  return Placement{*universe, *start};
}

PatchSlots::PatchSlots(const json::Array& fixtures, const ChannelCount& channelCount,
                       const Include& include) {
  for (std::size_t i = 0; i < fixtures.size(); ++i) {
    const json::Value& fixture = fixtures[i];
    if (!fixture.is_object() || !include(fixture)) continue;
    const auto placement = placementOf(fixture);
    const auto count = channelCount(fixture);
    if (!placement || !count) continue;
    // The index counts skipped entries too, so it still finds the fixture in the full list.
    universe(placement->universe)
        .place(placement->start, static_cast<std::int64_t>(*count), static_cast<int>(i));
  }
}

}  // namespace pellora::show
