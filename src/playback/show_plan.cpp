/*
 * Compiles a show document into flat tables that can be sampled without searching JSON. The
 * constructor plans the profiles first, then the fixtures that point at them, giving each fixture
 * a consecutive slice of one level buffer; FlatLevels uses those slices, so its buffers fit just
 * the plan they were reset with. Plans point into the document, which the ShowPlan therefore holds
 * for its whole life. Malformed entries are skipped or given fallbacks instead of failing. The
 * output signature is a text for telling whether two shows differ in their patch or output
 * settings.
 */
#include "playback/show_plan.hpp"

#include <algorithm>
#include <utility>

#include "show/occupancy.hpp"
#include "show/pixel_controllers.hpp"
#include "show/profiles.hpp"
#include "show/scenes.hpp"
#include "show/value_rules.hpp"

namespace pellora::playback {

namespace {

// Reads one channel definition, a channel's own or a switched variant's, so that no JSON is needed
// later. A blackout level that is not whole or lies outside 0 to 255 leaves the field at its
// default.
DefinitionFacts factsOf(const json::Value& definition) {
  DefinitionFacts facts;
  facts.definition = &definition;
  const std::string_view role = definition.is_object() ? show::textField(definition, "role") : "";
  facts.intensity = role == "intensity";
  facts.color = show::isColorRole(role);
  const json::Value* inverted = definition.is_object() ? json::member(definition, "inverted") : nullptr;
  facts.inverted = inverted && inverted->is_bool() && inverted->get_bool();
  const json::Value* blackout = definition.is_object() ? json::member(definition, "blackout") : nullptr;
  if (blackout) {
    if (const auto level = show::wholeIn(*blackout, 0, 255)) facts.blackout = static_cast<int>(*level);
  }
  // Worked out for each possible cue override, with the enum value as index; None stands for a cue
  // that says nothing about the channel.
  facts.snaps[static_cast<int>(Transition::None)] = show::snapsInFade(definition, "");
  facts.snaps[static_cast<int>(Transition::Snap)] = show::snapsInFade(definition, "snap");
  facts.snaps[static_cast<int>(Transition::Fade)] = show::snapsInFade(definition, "fade");
  return facts;
}

// A bad entry becomes kNoSlot instead of being dropped, because the position of a fine entry
// decides its weight in the combined value.
std::size_t slotOf(const json::Value& entry) {
  return json::isWholeIn(entry, 0, 4294967295.0) ? static_cast<std::size_t>(json::toNumber(entry))
                                                 : ChannelPlan::kNoSlot;
}

// At most three fine entries count, as in the show model, so values stay within 64 bits.
constexpr std::size_t kMaxFine = 3;

// Fills one ChannelPlan per channel. The channel's own definition is always definitions[0], and
// the variant with ranges[k] is definitions[k + 1]; `active` depends on that offset.
void planProfile(ProfilePlan& plan, const json::Value& profile) {
  plan.profile = &profile;
  const json::Array& channels = show::profileChannels(profile);
  const std::vector<bool> fine = show::fineSlots(profile);
  plan.channels.resize(channels.size());
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const json::Value& channel = channels[i];
    ChannelPlan& entry = plan.channels[i];
    entry.fineSlot = fine[i];
    entry.maxValue = show::channelMaxValue(channel);
    for (const json::Value& slot : json::listField(channel, "fine")) {
      if (entry.fine.size() < kMaxFine) entry.fine.push_back(slotOf(slot));
    }
    entry.definitions.push_back(factsOf(channel));
    const json::Value* switchValue = channel.is_object() ? json::member(channel, "switch") : nullptr;
    // Leaving here, or at the check below, keeps the channel unswitched, so its own definition
    // applies.
    if (!switchValue || !switchValue->is_object()) continue;
    const json::Value* master = json::member(*switchValue, "master");
    const json::Value* variants = json::member(*switchValue, "variants");
    if (!master || slotOf(*master) == ChannelPlan::kNoSlot || !variants || !variants->is_array()) continue;
    entry.switched = true;
    entry.master = slotOf(*master);
    for (const json::Value& variant : variants->get_array()) {
      const json::Value* min = variant.is_object() ? json::member(variant, "min") : nullptr;
      const json::Value* max = variant.is_object() ? json::member(variant, "max") : nullptr;
      const json::Value* definition = variant.is_object() ? json::member(variant, "channel") : nullptr;
      // An unusable variant is skipped before either list grows, which keeps ranges and
      // definitions in step.
      if (!min || !max || !definition || !json::isNumber(*min) || !json::isNumber(*max)) continue;
      entry.definitions.push_back(factsOf(*definition));
      entry.ranges.emplace_back(json::toNumber(*min), json::toNumber(*max));
    }
  }
  plan.plainFade = true;
  for (ChannelPlan& entry : plan.channels) {
    // Such a channel is one byte that needs no clamping, since its maximum covers the whole byte
    // range. A single channel that is not like this, or that snaps without an override, takes
    // plainFade away from the whole profile.
    entry.singleByte = !entry.fineSlot && entry.fine.empty() && !entry.switched && entry.maxValue >= 255;
    const bool snaps = entry.definitions.front().snaps[static_cast<int>(Transition::None)];
    plan.plainFade = plan.plainFade && entry.singleByte && !snaps;
  }
}

}  // namespace

// Picks the definition in force at the given levels. The master is read with its fine bytes, and
// both ends of a range count. Where ranges overlap the first wins: with 0-100 and 100-200, a
// master at 100 selects the first variant. A master beyond the profile reads as 0, and a value in
// no range falls back to the channel's own definition.
const DefinitionFacts& ProfilePlan::active(std::size_t index, std::span<const std::uint8_t> levels,
                                           std::size_t offset) const {
  const ChannelPlan& channel = channels[index];
  if (!channel.switched) return channel.definitions.front();
  const double value =
      channel.master < channels.size() ? static_cast<double>(read(channel.master, levels, offset)) : 0;
  for (std::size_t k = 0; k < channel.ranges.size(); ++k) {
    if (channel.ranges[k].first <= value && value <= channel.ranges[k].second)
      return channel.definitions[k + 1];
  }
  return channel.definitions.front();
}

// Joins the coarse byte and its fine bytes, most significant first: coarse 18 and fine 52 give 18
// * 256 + 52 = 4660. A slot that is missing or past the end of the buffer counts as 0 but still
// takes its place.
std::uint64_t ProfilePlan::read(std::size_t index, std::span<const std::uint8_t> levels,
                                std::size_t offset) const {
  const auto at = [&](std::size_t slot) -> std::uint64_t {
    return slot != ChannelPlan::kNoSlot && offset + slot < levels.size() ? levels[offset + slot] : 0;
  };
  std::uint64_t value = at(index);
  for (const std::size_t slot : channels[index].fine) value = value * 256 + at(slot);
  return value;
}

// The reverse of `read`, after limiting the value to the channel's maximum. It works from the last
// fine byte back: 4660 leaves 4660 % 256 = 52 in the fine slot and 18 for the coarse one.
void ProfilePlan::write(std::size_t index, std::uint64_t value, std::span<std::uint8_t> levels,
                        std::size_t offset) const {
  const ChannelPlan& channel = channels[index];
  value = std::min(value, channel.maxValue);
  for (std::size_t k = channel.fine.size(); k-- > 0;) {
    const std::size_t slot = channel.fine[k];
    if (slot != ChannelPlan::kNoSlot && offset + slot < levels.size()) {
      levels[offset + slot] = static_cast<std::uint8_t>(value % 256);
    }
    // Divided even when the slot was not written, so that the remaining bytes keep their weight.
    value /= 256;
  }
  if (offset + index < levels.size()) levels[offset + index] = static_cast<std::uint8_t>(value);
}

ShowPlan::ShowPlan(std::shared_ptr<const json::Value> document)
    : document_(std::move(document)), index_(show::indexShow(*document_)) {
  const json::Value& show = *document_;
  const json::Value noLevels = json::Object();

  // The first profile with an id wins, as everywhere in the show model.
  std::unordered_map<std::string_view, const ProfilePlan*> profiles;
  for (const json::Value& profile : json::listField(show, "profiles")) {
    const auto id = profile.is_object() ? show::stringField(profile, "id") : std::nullopt;
    if (!id || profiles.contains(*id)) continue;
    // Fixtures and the lookup keep pointers to these elements, so the container must not move them
    // as it grows.
    planProfile(profiles_.emplace_back(), profile);
    profiles.emplace(*id, &profiles_.back());
  }

  for (const json::Value& fixture : json::listField(show, "fixtures")) {
    const auto id = fixture.is_object() ? show::stringField(fixture, "id") : std::nullopt;
    if (!id) continue;
    FixturePlan plan;
    plan.id = std::string(*id);
    plan.fixture = &fixture;
    const auto profileId = show::stringField(fixture, "profileId");
    const auto found = profileId ? profiles.find(*profileId) : profiles.end();
    plan.profile = found != profiles.end() ? found->second : &missingProfile_;
    if (const json::Value* universe = json::member(fixture, "universe")) {
      if (const auto number = show::wholeIn(*universe, -2147483648.0, 2147483647.0)) {
        plan.universe = static_cast<int>(*number);
      }
    }
    if (const json::Value* address = json::member(fixture, "address")) {
      if (const auto number = show::wholeIn(*address, 1, static_cast<double>(show::kUniverseSize)))
        plan.address = static_cast<std::size_t>(*number);
    }
    plan.defaults = show::fixtureLevels(show, fixture, noLevels);
    plan.defaults.resize(plan.channelCount());  // already so; the flat levels rely on it
    // Slices follow each other without gaps: fixtures of 4 and 3 channels start at 0 and 4, and
    // levelCount_ ends at 7.
    plan.levelOffset = levelCount_;
    levelCount_ += plan.channelCount();
    // A fixture with a repeated ID still gets its own entry and slice; just the lookup by ID
    // passes it over.
    fixtures_.push_back(std::move(plan));
  }
  // The index views the ids where they finally live; the first fixture with an id wins.
  for (std::size_t i = 0; i < fixtures_.size(); ++i) fixtureIndex_.emplace(fixtures_[i].id, i);
  outputSignature_ = playback::outputSignature(show);

  for (const json::Value& universe : json::listField(show, "universes")) {
    const json::Value* id = universe.is_object() ? json::member(universe, "id") : nullptr;
    if (!id) continue;
    if (const auto number = show::wholeIn(*id, -2147483648.0, 2147483647.0)) {
      universes_.push_back(static_cast<int>(*number));
    }
  }

  for (const json::Value& controller : show::pixelControllersOf(show)) {
    const auto id = controller.is_object() ? show::stringField(controller, "id") : std::nullopt;
    const json::Value* count = id ? json::member(controller, "count") : nullptr;
    const auto pixels = count ? show::wholeIn(*count, 0, 1 << 20) : std::nullopt;
    // Without a string ID and a whole pixel count from 0 to 1048576 the controller is left out of
    // the plan.
    if (!pixels) continue;
    controllers_.push_back({std::string(*id), static_cast<std::size_t>(*pixels),
                            show::stringField(controller, "format") == "RGBW" ? 4u : 3u});
  }
}

const FixturePlan* ShowPlan::findFixture(std::string_view id) const {
  const auto found = fixtureIndex_.find(id);
  return found != fixtureIndex_.end() ? &fixtures_[found->second] : nullptr;
}

const json::Value* ShowPlan::findScene(std::string_view id) const {
  for (const json::Value& scene : json::listField(*document_, "scenes")) {
    if (scene.is_object() && show::stringField(scene, "id") == id) return &scene;
  }
  return nullptr;
}

const ControllerPlan* ShowPlan::findController(std::string_view id) const {
  for (const ControllerPlan& controller : controllers_) {
    if (controller.id == id) return &controller;
  }
  return nullptr;
}

// An entry of the wrong length is ignored as a whole, never padded or cut. The result refers into
// `levels` or the fixture, so both must outlive its use.
const Levels& ShowPlan::levelsOf(const FixturePlan& fixture, const LevelMap& levels) {
  const auto found = levels.find(fixture.id);
  if (found != levels.end() && found->second.size() == fixture.profile->channels.size()) {
    return found->second;
  }
  return fixture.defaults;
}

namespace {

// Removes the key at every depth, in place, so it must be given a copy and not the show itself.
void dropProgramModes(json::Value& value) {
  if (value.is_object()) {
    json::Object& object = value.get_object();
    object.erase("programMode");
    for (auto& entry : object) dropProgramModes(entry.value());
  } else if (value.is_array()) {
    for (json::Value& item : value.get_array()) dropProgramModes(item);
  }
}

}  // namespace

// Equal texts mean that nothing relevant to output differs. Fixtures are cut down to four fields,
// so renaming one leaves the text as it was, while reordering them changes it. For the other
// lists, a missing or null value gives the same text as an empty one.
std::string outputSignature(const json::Value& show) {
  const auto listOrEmpty = [&](std::string_view key) -> json::Value {
    const json::Value* value = json::member(show, key);
    return value && !value->is_null() ? *value : json::Value(json::Array());
  };
  json::Array fixtures;
  if (const json::Value* list = json::member(show, "fixtures"); list && list->is_array()) {
    for (const json::Value& fixture : list->get_array()) {
      if (!fixture.is_object()) {
        fixtures.push_back(fixture);
        continue;
      }
      json::Object reduced;
      for (const std::string_view key : {"id", "profileId", "universe", "address"}) {
        if (const json::Value* field = json::member(fixture, key)) reduced[key] = *field;
      }
      fixtures.push_back(std::move(reduced));
    }
  }
  json::Value profiles = listOrEmpty("profiles");
  dropProgramModes(profiles);
  return json::stringify(json::Array{std::move(fixtures), std::move(profiles), listOrEmpty("universes"),
                                     listOrEmpty("outputs"), listOrEmpty("pixelControllers"),
                                     listOrEmpty("usbOutput")});
}

// The slices cover the whole buffer, so copying each fixture's defaults leaves nothing of the
// earlier contents. A cleared `set` flag means that no cue has given the fixture levels.
void FlatLevels::reset(const ShowPlan& plan) {
  levels.resize(plan.levelCount());
  set.assign(plan.fixtures().size(), 0);
  for (const FixturePlan& fixture : plan.fixtures()) std::ranges::copy(fixture.defaults, of(fixture).begin());
}

void FlatLevels::assign(const ShowPlan& plan, const LevelMap& map) {
  reset(plan);
  for (std::size_t f = 0; f < plan.fixtures().size(); ++f) {
    const FixturePlan& fixture = plan.fixtures()[f];
    const auto found = map.find(fixture.id);
    // Entries that do not fit this plan's channel count leave the fixture at its defaults and
    // unset.
    if (found != map.end() && found->second.size() == fixture.channelCount()) put(f, fixture, found->second);
  }
}

LevelMap FlatLevels::toMap(const ShowPlan& plan) const {
  LevelMap map;
  for (std::size_t f = 0; f < plan.fixtures().size(); ++f) {
    const FixturePlan& fixture = plan.fixtures()[f];
    if (!set[f]) continue;
    const auto levels = of(fixture);
    // When two fixtures share an ID, the first one that is set supplies the entry.
    map.try_emplace(fixture.id, levels.begin(), levels.end());
  }
  return map;
}

// Extra values are dropped, and channels beyond a short input keep what they had. The fixture
// counts as set even if the values equal its defaults.
void FlatLevels::put(std::size_t index, const FixturePlan& fixture, std::span<const std::uint8_t> values) {
  std::copy_n(values.begin(), std::min(values.size(), fixture.channelCount()), of(fixture).begin());
  set[index] = 1;
}

// Returns one transition per channel, or an empty list when the entry overrides nothing. With 4
// channels, {"2": "snap"} gives None, None, Snap, None.
std::vector<Transition> transitionsOf(const json::Value* entry, std::size_t channelCount) {
  std::vector<Transition> transitions;
  if (!entry || !entry->is_object()) return transitions;
  for (const auto& item : entry->get_object()) {
    std::uint64_t index = 0;
    // With no channels the limit passed is still 0, so the second test is what rejects index 0.
    if (!show::parseCanonicalIndex(item.key(), channelCount ? channelCount - 1 : 0, index) ||
        index >= channelCount) {
      continue;
    }
    const auto setting = json::stringOf(item.value());
    if (setting != "snap" && setting != "fade") continue;
    if (transitions.empty()) transitions.assign(channelCount, Transition::None);
    transitions[index] = setting == "snap" ? Transition::Snap : Transition::Fade;
  }
  return transitions;
}

}  // namespace pellora::playback
