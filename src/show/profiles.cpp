/*
 * Validates one fixture profile held as JSON, throwing through fail at the first broken rule.
 * validateProfile checks the profile's own fields, then beam and source, then walks the channels
 * twice: the first walk records which slots are taken as fine slots, and the second checks
 * switches against that finished record. checkChannel serves both ordinary channels and the
 * definitions inside switch variants, and checkRangeList walks both option ranges and variants,
 * with a callback for what differs.
 */
#include "show/profiles.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "show/channel_values.hpp"
#include "show/value_rules.hpp"

namespace pellora::show {

namespace {

// The array size must equal the number of entries: a spare element would have an empty id, and
// isProfileType would then accept an empty string. The same holds for kChannelRoles.
constexpr std::array<Label, 6> kProfileTypes = {{
    {"wash", "LED wash"},
    {"dimmer", "Dimmer"},
    {"relay", "Relay"},
    {"mover", "Moving head"},
    {"bar", "Linear LED"},
    {"other", "Other"},
}};

constexpr std::array<Label, 21> kChannelRoles = {{
    {"intensity", "Intensity"}, {"red", "Red"},     {"green", "Green"},
    {"blue", "Blue"},           {"white", "White"}, {"amber", "Amber"},
    {"lime", "Lime"},           {"uv", "UV"},       {"pan", "Pan"},
    {"pan-fine", "Pan fine"},   {"tilt", "Tilt"},   {"tilt-fine", "Tilt fine"},
    {"shutter", "Shutter"},     {"gobo", "Gobo"},   {"color-wheel", "Color wheel"},
    {"zoom", "Zoom"},           {"focus", "Focus"}, {"speed", "Speed"},
    {"relay", "Relay"},         {"other", "Other"}, {"unused", "Unused"},
}};

constexpr const char* kIncompleteProfile = "A fixture profile is incomplete or invalid.";
constexpr const char* kBadBeam =
    "Use a beam angle greater than 0° through 180°. For a zoom range, enter both angles in increasing order.";
constexpr const char* kBadFine = "Invalid fine channel assignments.";
constexpr const char* kBadSwitch = "Invalid channel switch.";
constexpr const char* kBadSwitchChannel = "Invalid switching channel assignments.";
constexpr const char* kBadRanges = "Invalid channel ranges.";
constexpr const char* kRangeOrder = "Channel ranges must be ordered and may not overlap.";
constexpr const char* kRelayShape = "Relay channels use one DMX address and switch instantly.";
constexpr const char* kRelayLevels = "Use 0 (Off) or 255 (On) for relay levels.";

bool isFalse(const json::Value* value) {
  return value && value->is_bool() && !value->get_bool();
}

// Walks min/max entries that must rise without overlapping. Starting previousMax at -1 lets the
// first min be 0; after an entry 0–99 the next min must be at least 100. Gaps, single-value
// entries and an empty list pass.
template <typename EntryCheck>
void checkRangeList(const json::Value* list, std::uint64_t maxValue, EntryCheck&& entryCheck) {
  if (!list || !list->is_array() || list->get_array().size() > 512) fail(kBadRanges);
  double previousMax = -1;
  const double upper = static_cast<double>(maxValue);
  for (const json::Value& entry : list->get_array()) {
    if (!entry.is_object()) fail(kRangeOrder);
    const json::Value* min = json::member(entry, "min");
    const json::Value* max = json::member(entry, "max");
    if (!min || !json::isWholeIn(*min, previousMax + 1, upper)) fail(kRangeOrder);
    if (!max || !json::isWholeIn(*max, json::toNumber(*min), upper)) fail(kRangeOrder);
    // Runs after min and max are known to be whole numbers in range, so the callback may read both
    // without testing them again.
    entryCheck(entry);
    previousMax = json::toNumber(*max);
  }
}

void checkOption(const json::Value& option) {
  if (!isTextField(option, "name", 48)) fail("Enter a name for each channel option.");
  const json::Value* kind = json::member(option, "kind");
  if (kind) {
    const auto text = json::stringOf(*kind);
    if (!text || (*text != "state" && *text != "variable")) fail("Invalid channel option type.");
    // The members are dereferenced unchecked because checkRangeList has already accepted them. A
    // range 10–10 passes as a state or with no kind, but fails as a variable.
    if (*text == "variable" &&
        json::toNumber(*json::member(option, "max")) <= json::toNumber(*json::member(option, "min"))) {
      fail("A variable option needs two different DMX endpoints.");
    }
  }
}

// Slot references in fine and switch are left to validateProfile, which sees the neighbouring
// channels. maxValue bounds the option ranges, while default and blackout stay within 0–255
// whatever it is.
void checkChannel(const json::Value& channel, std::string_view profileName, std::uint64_t maxValue) {
  const bool object = channel.is_object();
  const auto role = object ? stringField(channel, "role") : std::nullopt;
  const json::Value* level = object ? json::member(channel, "default") : nullptr;
  if (!object || !isTextField(channel, "name", 48) || !role || !isChannelRole(*role) || !level ||
      !json::isWholeIn(*level, 0, 255)) {
    fail("Invalid channel in " + std::string(profileName) + ".");
  }
  const json::Value* blackout = json::member(channel, "blackout");
  if (blackout && !json::isWholeIn(*blackout, 0, 255)) fail("Invalid blackout value.");
  const json::Value* snap = json::member(channel, "snap");
  if (snap && !snap->is_bool()) fail("Invalid snap setting.");
  const json::Value* inverted = json::member(channel, "inverted");
  if (inverted && !inverted->is_bool()) fail("Invalid dimmer direction.");
  if (*role == "relay") {
    if (maxValue != 255 || hasMember(channel, "switch") || json::isTrue(inverted) || isFalse(snap))
      fail(kRelayShape);
    if (!isOnOffLevel(*level) || (blackout && !isOnOffLevel(*blackout))) fail(kRelayLevels);
  }
  if (const json::Value* ranges = json::member(channel, "ranges")) {
    checkRangeList(ranges, maxValue, checkOption);
  }
}

// Accepts two non-empty parts around exactly one slash. The loop skips the first slash alone, so a
// second one fails the character test: a/b-2 passes, while /b, a/ and a/b/c do not.
bool isCatalogKey(std::string_view key) {
  const auto slash = key.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == key.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (i == slash) continue;
    const char c = key[i];
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool isBeam(const json::Value& beam) {
  if (!beam.is_object()) return false;
  const std::string_view type = textField(beam, "type");
  const auto inAngleRange = [](const json::Value* value) {
    if (!value || !json::isFinite(*value)) return false;
    const double angle = json::toNumber(*value);
    return angle > 0 && angle <= 180;
  };
  if (type == "unknown") return true;
  if (type == "fixed") return inAngleRange(json::member(beam, "angle"));
  if (type == "variable") {
    const json::Value* min = json::member(beam, "min");
    const json::Value* max = json::member(beam, "max");
    // A variable beam may leave out both angles, but giving just one fails below, where the
    // missing one is not in range.
    if (!min && !max) return true;
    return inAngleRange(min) && inAngleRange(max) && json::toNumber(*max) > json::toNumber(*min);
  }
  return false;
}

void checkSource(const json::Value& source) {
  const std::string_view kind = source.is_object() ? textField(source, "kind") : std::string_view{};
  const bool catalog = kind == "ofl" || kind == "manufacturer";
  if (!catalog && kind != "gdtf" && kind != "qlc") fail("Invalid profile source.");
  // Key and revision are demanded of the two catalog kinds; for gdtf and qlc neither is looked at.
  if (!catalog) return;
  const json::Value* key = json::member(source, "key");
  const json::Value* revision = json::member(source, "revision");
  const auto keyText = key ? json::stringOf(*key) : std::nullopt;
  if (!keyText || !isCatalogKey(*keyText) || !revision || !isText(*revision, 64)) {
    fail("Invalid catalog profile source.");
  }
}

}  // namespace

std::span<const Label> profileTypes() {
  return kProfileTypes;
}
std::span<const Label> channelRoles() {
  return kChannelRoles;
}

bool isProfileType(std::string_view type) {
  return std::any_of(kProfileTypes.begin(), kProfileTypes.end(),
                     [&](const Label& l) { return l.id == type; });
}

bool isChannelRole(std::string_view role) {
  return std::any_of(kChannelRoles.begin(), kChannelRoles.end(),
                     [&](const Label& l) { return l.id == role; });
}

const json::Value& validateProfile(const json::Value& profile) {
  // The profile's own fields.
  if (!profile.is_object()) fail(kIncompleteProfile);
  const json::Value* id = json::member(profile, "id");
  const json::Value* name = json::member(profile, "name");
  const json::Value* mode = json::member(profile, "mode");
  const json::Value* manufacturer = json::member(profile, "manufacturer");
  const json::Value* type = json::member(profile, "type");
  const json::Value* channelsValue = json::member(profile, "channels");
  // The list must hold 1 to 512 channels; the lower bound keeps count - 1 below from wrapping
  // around. The text test on type guards the dereference after it.
  if (!id || !isKey(*id) || !name || !isText(*name) || !mode || !isText(*mode) || !manufacturer ||
      !isText(*manufacturer) || !type || !json::stringOf(*type) || !isProfileType(*json::stringOf(*type)) ||
      !channelsValue || !isList(*channelsValue, 512, 1)) {
    fail(kIncompleteProfile);
  }
  const std::string_view profileName = *json::stringOf(*name);

  // 2-3. Beam and source.
  if (const json::Value* beam = json::member(profile, "beam"); beam && !isBeam(*beam)) fail(kBadBeam);
  if (const json::Value* source = json::member(profile, "source")) checkSource(*source);

  // Channels, claiming fine slots as they are named so that no slot serves two channels.
  const json::Array& channels = channelsValue->get_array();
  const std::size_t count = channels.size();
  std::vector<bool> claimed(count, false);
  for (std::size_t i = 0; i < count; ++i) {
    const json::Value& channel = channels[i];
    const json::Value* fine = channel.is_object() ? json::member(channel, "fine") : nullptr;
    if (fine) {
      if (!isList(*fine, 3, 1)) fail(kBadFine);
      for (const json::Value& entry : fine->get_array()) {
        const auto slot =
            json::isWholeIn(entry, 0, static_cast<double>(count - 1)) ? slotIndex(entry) : std::nullopt;
        // A channel may not name itself or a slot already taken. Because slots are marked at once,
        // this also catches a repeat within one list: [2, 2] fails on its second entry.
        if (!slot || *slot == i || claimed[*slot]) fail(kBadFine);
        const json::Value& target = channels[*slot];
        // The target may come later in the list and be unchecked so far, so its shape is tested
        // before its members are read.
        if (!target.is_object() || hasMember(target, "fine") || hasMember(target, "switch") ||
            textField(target, "role") == "relay") {
          fail(kBadFine);
        }
        claimed[*slot] = true;
      }
    }
    checkChannel(channel, profileName, channelMaxValue(channel));
    if (const json::Value* programMode = json::member(channel, "programMode")) {
      const auto text = json::stringOf(*programMode);
      if (!text || (*text != "shown" && *text != "advanced" && *text != "hidden")) {
        fail("Choose Shown, Advanced, or Hidden for the programming control.");
      }
    }
  }

  // Switches, now that every fine slot is known.
  for (std::size_t i = 0; i < count; ++i) {
    const json::Value& channel = channels[i];
    const json::Value* switchValue = json::member(channel, "switch");
    if (!switchValue) continue;
    const json::Value* master = switchValue->is_object() ? json::member(*switchValue, "master") : nullptr;
    const auto slot = master && json::isWholeIn(*master, 0, static_cast<double>(count - 1))
                          ? slotIndex(*master)
                          : std::nullopt;
    // A claim can come from a channel after this one: if channel 3 names slot 1 as fine, channel 0
    // cannot use 1 as its master, which a single walk would miss.
    if (!slot || *slot == i || claimed[*slot]) fail(kBadSwitch);
    const std::uint64_t switchedMax = channelMaxValue(channel);
    // Two scales meet here: the variants' min and max are values of the master channel, while the
    // ranges inside a variant's definition are bounded by the switched channel's own maximum.
    checkRangeList(json::member(*switchValue, "variants"), channelMaxValue(channels[*slot]),
                   [&](const json::Value& variant) {
                     // A null value replaces a missing definition, and checkChannel refuses it
                     // because it is not an object.
                     static const json::Value kMissing;
                     const json::Value* found = json::member(variant, "channel");
                     const json::Value& definition = found ? *found : kMissing;
                     checkChannel(definition, profileName, switchedMax);
                     // checkChannel ignores fine and tests switch just for relays, so both are
                     // refused here: a variant cannot claim slots or nest another switch.
                     if (hasMember(definition, "fine") || hasMember(definition, "switch") ||
                         textField(definition, "role") == "relay") {
                       fail(kBadSwitchChannel);
                     }
                   });
  }
  return profile;
}

}  // namespace pellora::show
