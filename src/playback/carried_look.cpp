/*
 * Moves what a rig shows from one plan to another. Fixture levels are matched by fixture ID and
 * remapped through the two profiles; pixel bytes are matched by controller ID and cut or
 * zero-filled to the new length. Both functions build a new object for the receiving plan and keep
 * no state between calls.
 */
#include "playback/carried_look.hpp"

#include <algorithm>

#include "show/channel_mapping.hpp"
#include "show/channel_values.hpp"
#include "show/fixture_levels.hpp"

namespace pellora::playback {

FlatLevels carriedLevels(const ShowPlan& from, const ShowPlan& to, const LevelMap& sampled) {
  FlatLevels carried;
  carried.reset(to);
  for (std::size_t f = 0; f < to.fixtures().size(); ++f) {
    const FixturePlan& fixture = to.fixtures()[f];
    const auto levels = sampled.find(fixture.id);
    const FixturePlan* old = from.findFixture(fixture.id);
    // A fixture skipped here keeps what reset gave it.
    if (levels == sampled.end() || !old || !old->profile->profile || !fixture.profile->profile) continue;
    const json::Value& before = *old->profile->profile;
    const json::Value& after = *fixture.profile->profile;
    std::optional<show::ChannelMapping> mapping;
    // The channels are compared as well as the ID, because a profile can be edited under the same
    // ID. When both agree, the mapping stays empty.
    if (json::stringField(before, "id") != json::stringField(after, "id") ||
        json::stringify(show::profileChannels(before)) != json::stringify(show::profileChannels(after))) {
      mapping = show::mapProfileChannels(before, after, true);
    }
    const json::Value values = json::Object{
        {fixture.id, show::remapFixtureValues(before, after, show::levelsJson(levels->second), mapping)}};
    carried.put(f, fixture, show::fixtureLevels(to.show(), *fixture.fixture, values));
  }
  return carried;
}

// Every controller of the plan gets a look buffer (4 bytes per pixel) holding as many of `source`'s
// bytes for the same controller as fit; the rest stays off.
show::PixelLook fittedLook(const ShowPlan& plan, const show::PixelLook& source) {
  show::PixelLook look;
  for (const ControllerPlan& controller : plan.controllers()) {
    std::vector<std::uint8_t>& bytes = look[controller.id];
    // 10 pixels make 40 bytes: from a source of 48 the last 8 are dropped, from one of 24 the last
    // 16 stay zero.
    bytes.assign(controller.count * 4, 0);
    const auto found = source.find(controller.id);
    if (found == source.end()) continue;
    std::copy_n(found->second.begin(), std::min(bytes.size(), found->second.size()), bytes.begin());
  }
  return look;
}

}  // namespace pellora::playback
