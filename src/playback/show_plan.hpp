// The show as playback reads it 30 times a second: fixtures in patch order with their profile, universe
// and address, and for every channel the facts output needs about each definition it can take. Every
// fact is worked out once per show by the show model's own rules (resolveChannel, snapsInFade,
// fixtureLevels, ...), so sampling only looks them up and never reads JSON members in its inner loops.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/json.hpp"
#include "show/show_index.hpp"

namespace pellora::playback {

// One level per profile channel, in channel order.
using Levels = std::vector<std::uint8_t>;
// Fixture ID -> level array: a cue's destination levels, or what the rig shows at some moment.
using LevelMap = std::map<std::string, Levels, std::less<>>;

// A scene's per-channel choice between snapping and fading; None leaves it to the channel.
enum class Transition : std::uint8_t { None = 0, Snap = 1, Fade = 2 };

// What output needs to know about one definition a channel can take: the channel itself, or the
// channel of one of its switch variants.
struct DefinitionFacts {
  const json::Value* definition = nullptr;
  bool intensity = false;  // role "intensity"
  bool color = false;      // a colour role
  bool inverted = false;
  int blackout = -1;  // the blackout level, or -1 when the definition has none
  // snapsInFade of this definition under each Transition (indexed by its value).
  std::array<bool, 3> snaps{};
};

// A channel's `fine` list, `switch` and maximum value, read out of the profile once. The readers below
// give exactly what readChannelValue, writeChannelValue and resolveChannel give (a test holds them to
// it); they only spare the JSON member lookups that would otherwise dominate a frame.
struct ChannelPlan {
  static constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);

  bool fineSlot = false;  // a lower byte of another channel: never faded or keyed by itself
  std::uint64_t maxValue = 255;
  std::vector<std::size_t> fine;  // lower-byte indices, most significant first (kNoSlot: unusable entry)
  bool switched = false;          // the active definition depends on another channel's value
  std::size_t master = kNoSlot;   // the switch's master channel
  std::vector<DefinitionFacts> definitions;       // the channel itself first, then each usable variant
  std::vector<std::pair<double, double>> ranges;  // [min, max] of each usable variant, in order
  // One byte of its own with one definition: read, written and faded as the byte itself.
  bool singleByte = false;
};

struct ProfilePlan {
  const json::Value* profile = nullptr;  // nullptr for a fixture whose profile is missing
  std::vector<ChannelPlan> channels;
  // Every channel a single byte that fades unless a cue says otherwise (a dimmer pack): a fade with
  // no per-channel transitions moves every byte in a straight line.
  bool plainFade = false;

  // The facts of the channel's active definition under `levels` (read from `offset` on).
  const DefinitionFacts& active(std::size_t index, std::span<const std::uint8_t> levels,
                                std::size_t offset = 0) const;
  std::uint64_t read(std::size_t index, std::span<const std::uint8_t> levels, std::size_t offset = 0) const;
  void write(std::size_t index, std::uint64_t value, std::span<std::uint8_t> levels,
             std::size_t offset = 0) const;
};

struct FixturePlan {
  std::string id;
  const json::Value* fixture = nullptr;
  const ProfilePlan* profile = nullptr;  // never nullptr; an empty plan when the profile is missing
  int universe = 0;
  std::size_t address = 0;      // 1-based; 0 when the fixture has no usable address
  Levels defaults;              // the profile's resting levels (fixtureLevels with no entry)
  std::size_t levelOffset = 0;  // where its levels start in a FlatLevels
  std::size_t channelCount() const { return profile->channels.size(); }
};

struct ControllerPlan {
  std::string id;
  std::size_t count = 0;
  std::size_t bytesPerPixel = 3;
};

// Everything whose change would move output while frames are being sent, in one comparable text:
// each fixture's id, profile, universe and address in patch order; the profiles without their
// programming-screen visibility; universes; Art-Net routes; pixel controllers; USB output.
std::string outputSignature(const json::Value& show);

class ShowPlan {
 public:
  explicit ShowPlan(std::shared_ptr<const json::Value> document);
  ShowPlan(const ShowPlan&) = delete;
  ShowPlan& operator=(const ShowPlan&) = delete;

  const json::Value& show() const { return *document_; }
  const std::shared_ptr<const json::Value>& document() const { return document_; }
  // The show model's lookup tables, for the checks run on audition payloads.
  const show::ShowIndex& index() const { return index_; }

  const std::string& outputSignature() const { return outputSignature_; }
  const std::vector<FixturePlan>& fixtures() const { return fixtures_; }
  const std::vector<int>& universes() const { return universes_; }
  const std::vector<ControllerPlan>& controllers() const { return controllers_; }

  const FixturePlan* findFixture(std::string_view id) const;
  const json::Value* findScene(std::string_view id) const;
  const ControllerPlan* findController(std::string_view id) const;

  // fixtureLevels over a level map: the fixture's entry when it has one level per profile channel,
  // else the profile's defaults.
  static const Levels& levelsOf(const FixturePlan& fixture, const LevelMap& levels);
  // The size of a FlatLevels for this plan: every fixture's channels.
  std::size_t levelCount() const { return levelCount_; }

 private:
  std::shared_ptr<const json::Value> document_;
  show::ShowIndex index_;
  std::deque<ProfilePlan> profiles_;  // stable addresses for FixturePlan::profile
  ProfilePlan missingProfile_;
  std::vector<FixturePlan> fixtures_;
  std::unordered_map<std::string_view, std::size_t> fixtureIndex_;
  std::size_t levelCount_ = 0;
  std::string outputSignature_;
  std::vector<int> universes_;
  std::vector<ControllerPlan> controllers_;
};

// Every fixture's levels in one buffer, in the plan's fixture order, so that a frame is built without
// looking anything up by ID; and which fixtures hold levels of their own (a cue, fade or audition set
// them). The others hold their defaults.
struct FlatLevels {
  std::vector<std::uint8_t> levels;  // plan.levelCount() bytes
  std::vector<std::uint8_t> set;     // one flag per fixture

  // Every fixture at its defaults, none set.
  void reset(const ShowPlan& plan);
  // reset, then each fixture's entry of `map` that has one level per channel.
  void assign(const ShowPlan& plan, const LevelMap& map);
  // Only the fixtures set; where two fixtures share an ID, the first.
  LevelMap toMap(const ShowPlan& plan) const;

  std::span<const std::uint8_t> of(const FixturePlan& fixture) const {
    return {levels.data() + fixture.levelOffset, fixture.channelCount()};
  }
  std::span<std::uint8_t> of(const FixturePlan& fixture) {
    return {levels.data() + fixture.levelOffset, fixture.channelCount()};
  }
  void put(std::size_t index, const FixturePlan& fixture, std::span<const std::uint8_t> values);
};

// The per-channel transitions of one fixture from a cue's `channelTransitions` entry (a JSON object
// of canonical index text -> "snap" / "fade"); empty when the entry is missing.
std::vector<Transition> transitionsOf(const json::Value* entry, std::size_t channelCount);

}  // namespace pellora::playback
