#include "show/profiles.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "common/text.hpp"
#include "show/patch.hpp"
#include "show/value_rules.hpp"

namespace pellora::show {

namespace {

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
constexpr const char* kProfileGone = "That fixture profile is no longer in this show.";

const json::Array kNoChannels;

bool hasField(const json::Value& object, std::string_view key) {
  return object.is_object() && json::member(object, key) != nullptr;
}

bool isFalse(const json::Value* value) {
  return value && value->is_bool() && !value->get_bool();
}
bool isTrue(const json::Value* value) {
  return value && value->is_bool() && value->get_bool();
}

// The slot a fine entry names, when it is a usable index.
std::optional<std::size_t> slotOf(const json::Value& entry) {
  if (!json::isWholeIn(entry, 0, 4294967295.0)) return std::nullopt;
  return static_cast<std::size_t>(json::toNumber(entry));
}

std::uint8_t levelAt(std::span<const std::uint8_t> levels, std::size_t slot) {
  return slot < levels.size() ? levels[slot] : 0;
}

// Up to three fine entries exist in a valid profile; more are ignored so that arithmetic on
// unchecked data cannot leave 64 bits.
constexpr std::size_t kMaxFine = 3;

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
    if (*text == "variable" &&
        json::toNumber(*json::member(option, "max")) <= json::toNumber(*json::member(option, "min"))) {
      fail("A variable option needs two different DMX endpoints.");
    }
  }
}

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
    if (maxValue != 255 || hasField(channel, "switch") || isTrue(inverted) || isFalse(snap))
      fail(kRelayShape);
    if (!isOnOffLevel(*level) || (blackout && !isOnOffLevel(*blackout))) fail(kRelayLevels);
  }
  if (const json::Value* ranges = json::member(channel, "ranges")) {
    checkRangeList(ranges, maxValue, checkOption);
  }
}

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
    if (!min && !max) return true;
    return inAngleRange(min) && inAngleRange(max) && json::toNumber(*max) > json::toNumber(*min);
  }
  return false;
}

void checkSource(const json::Value& source) {
  const std::string_view kind = source.is_object() ? textField(source, "kind") : std::string_view{};
  const bool catalog = kind == "ofl" || kind == "manufacturer";
  if (!catalog && kind != "gdtf" && kind != "qlc") fail("Invalid profile source.");
  if (!catalog) return;
  const json::Value* key = json::member(source, "key");
  const json::Value* revision = json::member(source, "revision");
  const auto keyText = key ? json::stringOf(*key) : std::nullopt;
  if (!keyText || !isCatalogKey(*keyText) || !revision || !isText(*revision, 64)) {
    fail("Invalid catalog profile source.");
  }
}

std::string countText(std::size_t count) {
  return std::to_string(count) + " ch";
}

std::string dimmerChannelName(std::size_t count, std::size_t k) {
  return count == 1 ? std::string("Intensity") : "Dimmer " + std::to_string(k + 1);
}

std::string relayChannelName(std::size_t k) {
  return "Relay " + std::to_string(k + 1);
}

// Exactly the keys name, role and default, as the factory writes them.
bool isFactoryChannel(const json::Value& channel, std::string_view name, std::string_view role) {
  if (!channel.is_object() || channel.get_object().size() != 3) return false;
  const json::Value* level = json::member(channel, "default");
  return stringField(channel, "name") == name && stringField(channel, "role") == role && level &&
         json::isNumber(*level) && json::toNumber(*level) == 0;
}

bool isGenericDimmerId(std::string_view id) {
  constexpr std::string_view base = "generic-dimmer";
  if (id.substr(0, base.size()) != base) return false;
  const auto rest = id.substr(base.size());
  if (rest.empty()) return true;
  if (rest.size() < 2 || rest[0] != '-') return false;
  return std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

json::Value makeGeneric(std::string_view idBase, std::string_view name, std::string_view type,
                        std::size_t count, const auto& channelName, std::string_view role) {
  json::Object profile;
  profile["id"] = count == 1 ? std::string(idBase) : std::string(idBase) + "-" + std::to_string(count);
  profile["name"] = name;
  profile["mode"] = countText(count);
  profile["manufacturer"] = "Generic";
  profile["type"] = type;
  json::Array channels;
  channels.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    json::Object channel;
    channel["name"] = channelName(k);
    channel["role"] = role;
    channel["default"] = 0;
    channels.emplace_back(std::move(channel));
  }
  profile["channels"] = std::move(channels);
  return profile;
}

// Lower-cases the way the browser does for the characters that matter to the option words: ASCII, the
// Kelvin sign (to "k") and the capital I with dot above (to "i" and a combining dot, which is not a
// letter and so separates words); every run of other characters becomes one space.
std::string optionWords(std::string_view name) {
  std::string words;
  bool pendingSpace = false;
  for (std::size_t pos = 0; pos < name.size();) {
    char32_t c = text::decodeUtf8(name, pos);
    if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
    if (c == 0x212A) c = 'k';
    const bool dottedI = c == 0x130;
    if (dottedI) c = 'i';
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      if (pendingSpace && !words.empty()) words.push_back(' ');
      pendingSpace = dottedI;
      words.push_back(static_cast<char>(c));
    } else {
      pendingSpace = true;
    }
  }
  return words;
}

bool isStateWords(std::string_view words) {
  constexpr std::array<std::string_view, 10> states = {
      "off", "on", "open", "closed", "close", "blackout", "no function", "no strobe", "disabled", "enabled"};
  constexpr std::array<std::string_view, 5> prefixes = {"", "shutter ", "strobe ", "lamp ", "light "};
  constexpr std::string_view suffix = " shutter";
  for (std::string_view prefix : prefixes) {
    if (words.substr(0, prefix.size()) != prefix) continue;
    std::string_view rest = words.substr(prefix.size());
    for (std::string_view state : states) {
      if (rest == state) return true;
      if (rest.size() == state.size() + suffix.size() && rest.substr(0, state.size()) == state &&
          rest.substr(state.size()) == suffix) {
        return true;
      }
    }
  }
  return false;
}

std::optional<std::size_t> findProfile(const json::Array& profiles, std::string_view id) {
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    if (profiles[i].is_object() && stringField(profiles[i], "id") == id) {
      return i;
    }
  }
  return std::nullopt;
}

std::uint64_t roundedScale(std::uint64_t value, std::uint64_t newMax, std::uint64_t oldMax) {
  // value * newMax fits in 64 bits (both are below 2^32); the quotient is rounded half up exactly.
  if (oldMax == 0) return 0;
  const std::uint64_t product = value * newMax;
  return (2 * product + oldMax) / (2 * oldMax);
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

bool isColorRole(std::string_view role) {
  return role == "red" || role == "green" || role == "blue" || role == "white" || role == "amber" ||
         role == "lime" || role == "uv";
}

bool isSnappingRole(std::string_view role) {
  return role == "shutter" || role == "gobo" || role == "color-wheel" || role == "relay" || role == "other";
}

const json::Value& validateProfile(const json::Value& profile) {
  // 1. The profile's own fields.
  if (!profile.is_object()) fail(kIncompleteProfile);
  const json::Value* id = json::member(profile, "id");
  const json::Value* name = json::member(profile, "name");
  const json::Value* mode = json::member(profile, "mode");
  const json::Value* manufacturer = json::member(profile, "manufacturer");
  const json::Value* type = json::member(profile, "type");
  const json::Value* channelsValue = json::member(profile, "channels");
  if (!id || !isKey(*id) || !name || !isText(*name) || !mode || !isText(*mode) || !manufacturer ||
      !isText(*manufacturer) || !type || !json::stringOf(*type) || !isProfileType(*json::stringOf(*type)) ||
      !channelsValue || !isList(*channelsValue, 512, 1)) {
    fail(kIncompleteProfile);
  }
  const std::string_view profileName = *json::stringOf(*name);

  // 2-3. Beam and source.
  if (const json::Value* beam = json::member(profile, "beam"); beam && !isBeam(*beam)) fail(kBadBeam);
  if (const json::Value* source = json::member(profile, "source")) checkSource(*source);

  // 4. Channels, claiming fine slots as they are named so that no slot serves two channels.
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
            json::isWholeIn(entry, 0, static_cast<double>(count - 1)) ? slotOf(entry) : std::nullopt;
        if (!slot || *slot == i || claimed[*slot]) fail(kBadFine);
        const json::Value& target = channels[*slot];
        if (!target.is_object() || hasField(target, "fine") || hasField(target, "switch") ||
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

  // 5. Switches, now that every fine slot is known.
  for (std::size_t i = 0; i < count; ++i) {
    const json::Value& channel = channels[i];
    const json::Value* switchValue = json::member(channel, "switch");
    if (!switchValue) continue;
    const json::Value* master = switchValue->is_object() ? json::member(*switchValue, "master") : nullptr;
    const auto slot = master && json::isWholeIn(*master, 0, static_cast<double>(count - 1)) ? slotOf(*master)
                                                                                            : std::nullopt;
    if (!slot || *slot == i || claimed[*slot]) fail(kBadSwitch);
    const std::uint64_t switchedMax = channelMaxValue(channel);
    checkRangeList(json::member(*switchValue, "variants"), channelMaxValue(channels[*slot]),
                   [&](const json::Value& variant) {
                     static const json::Value kMissing;
                     const json::Value* found = json::member(variant, "channel");
                     const json::Value& definition = found ? *found : kMissing;
                     checkChannel(definition, profileName, switchedMax);
                     if (hasField(definition, "fine") || hasField(definition, "switch") ||
                         textField(definition, "role") == "relay") {
                       fail(kBadSwitchChannel);
                     }
                   });
  }
  return profile;
}

const json::Array& profileChannels(const json::Value& profile) {
  const json::Array* channels = profile.is_object() ? arrayField(profile, "channels") : nullptr;
  return channels ? *channels : kNoChannels;
}

std::vector<bool> fineSlots(const json::Value& profile) {
  const json::Array& channels = profileChannels(profile);
  std::vector<bool> slots(channels.size(), false);
  for (const json::Value& channel : channels) {
    const json::Array* fine = channel.is_object() ? arrayField(channel, "fine") : nullptr;
    if (!fine) continue;
    for (const json::Value& entry : *fine) {
      if (const auto slot = slotOf(entry); slot && *slot < slots.size()) slots[*slot] = true;
    }
  }
  return slots;
}

std::uint64_t channelMaxValue(const json::Value& channel) {
  const json::Array* fine = channel.is_object() ? arrayField(channel, "fine") : nullptr;
  const std::size_t bytes = 1 + (fine ? std::min(fine->size(), kMaxFine) : 0);
  return (std::uint64_t{1} << (8 * bytes)) - 1;
}

std::uint64_t readChannelValue(const json::Value& profile, std::size_t index,
                               std::span<const std::uint8_t> levels, std::size_t offset) {
  const json::Array& channels = profileChannels(profile);
  if (index >= channels.size()) return 0;
  std::uint64_t value = levelAt(levels, offset + index);
  const json::Array* fine = channels[index].is_object() ? arrayField(channels[index], "fine") : nullptr;
  if (!fine) return value;
  for (std::size_t k = 0; k < fine->size() && k < kMaxFine; ++k) {
    const auto slot = slotOf((*fine)[k]);
    value = value * 256 + (slot ? levelAt(levels, offset + *slot) : 0);
  }
  return value;
}

void writeChannelValue(const json::Value& profile, std::size_t index, std::uint64_t value,
                       std::span<std::uint8_t> levels, std::size_t offset) {
  const json::Array& channels = profileChannels(profile);
  if (index >= channels.size()) return;
  value = std::min(value, channelMaxValue(channels[index]));
  const json::Array* fine = channels[index].is_object() ? arrayField(channels[index], "fine") : nullptr;
  if (fine) {
    for (std::size_t k = std::min(fine->size(), kMaxFine); k-- > 0;) {
      const auto slot = slotOf((*fine)[k]);
      if (slot && offset + *slot < levels.size())
        levels[offset + *slot] = static_cast<std::uint8_t>(value % 256);
      value /= 256;
    }
  }
  if (offset + index < levels.size()) levels[offset + index] = static_cast<std::uint8_t>(value);
}

const json::Value& resolveChannel(const json::Value& profile, std::size_t index,
                                  std::span<const std::uint8_t> levels, std::size_t offset) {
  static const json::Value kNone;
  const json::Array& channels = profileChannels(profile);
  if (index >= channels.size()) return kNone;
  const json::Value& channel = channels[index];
  const json::Value* switchValue = channel.is_object() ? json::member(channel, "switch") : nullptr;
  if (!switchValue || !switchValue->is_object()) return channel;
  const json::Value* master = json::member(*switchValue, "master");
  const auto slot = master ? slotOf(*master) : std::nullopt;
  const json::Array* variants = arrayField(*switchValue, "variants");
  if (!slot || !variants) return channel;
  const double value = static_cast<double>(readChannelValue(profile, *slot, levels, offset));
  for (const json::Value& variant : *variants) {
    const json::Value* min = json::member(variant, "min");
    const json::Value* max = json::member(variant, "max");
    const json::Value* definition = json::member(variant, "channel");
    if (!min || !max || !definition || !json::isFinite(*min) || !json::isFinite(*max)) continue;
    if (json::toNumber(*min) <= value && value <= json::toNumber(*max)) return *definition;
  }
  return channel;
}

bool isSnapChannel(const json::Value& channel) {
  if (!channel.is_object()) return false;
  const json::Value* snap = json::member(channel, "snap");
  if (snap && snap->is_bool()) return snap->get_bool();
  return isSnappingRole(textField(channel, "role"));
}

bool hasEditableTransition(const json::Value& channel) {
  if (!channel.is_object()) return false;
  const std::string_view role = textField(channel, "role");
  if (role == "relay") return false;
  return role != "unused" || hasField(channel, "switch");
}

bool snapsInFade(const json::Value& activeChannel, std::string_view setting) {
  if (activeChannel.is_object() && textField(activeChannel, "role") == "relay") return true;
  if ((setting == "snap" || setting == "fade") && hasEditableTransition(activeChannel))
    return setting == "snap";
  return isSnapChannel(activeChannel);
}

bool isVariableOption(const json::Value& option) {
  if (!option.is_object()) return false;
  const json::Value* min = json::member(option, "min");
  const json::Value* max = json::member(option, "max");
  if (min && max && json::isFinite(*min) && json::isFinite(*max) &&
      json::toNumber(*min) == json::toNumber(*max)) {
    return false;
  }
  if (const json::Value* kind = json::member(option, "kind")) return json::stringOf(*kind) == "variable";
  return !isStateWords(optionWords(textField(option, "name")));
}

std::uint64_t optionValue(const json::Value& option, double fraction) {
  const json::Value* minValue = json::member(option, "min");
  const json::Value* maxValue = json::member(option, "max");
  const double min = minValue && json::isFinite(*minValue) ? json::toNumber(*minValue) : 0;
  const double max = maxValue && json::isFinite(*maxValue) ? json::toNumber(*maxValue) : min;
  const double f = fraction > 0 ? std::min(fraction, 1.0) : 0.0;  // NaN counts as 0
  const double value = json::roundHalfUp(min + f * (max - min));
  return value > 0 ? static_cast<std::uint64_t>(value) : 0;
}

std::vector<std::string> programModes(const json::Value& profile) {
  const json::Array& channels = profileChannels(profile);
  const std::vector<bool> fine = fineSlots(profile);
  std::vector<std::string> modes(channels.size());
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const json::Value& channel = channels[i];
    const std::string_view own = channel.is_object() ? textField(channel, "programMode") : std::string_view{};
    const std::string_view role = channel.is_object() ? textField(channel, "role") : std::string_view{};
    if (own == "shown" || own == "advanced" || own == "hidden") {
      modes[i] = own;
    } else {
      modes[i] = fine[i] || role == "pan-fine" || role == "tilt-fine" ? "advanced" : "shown";
    }
  }
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const json::Array* slots = channels[i].is_object() ? arrayField(channels[i], "fine") : nullptr;
    if (!slots) continue;
    for (const json::Value& entry : *slots) {
      const auto slot = slotOf(entry);
      if (!slot || *slot >= modes.size()) continue;
      if (modes[i] == "hidden" || (modes[i] == "advanced" && modes[*slot] == "shown"))
        modes[*slot] = modes[i];
    }
  }
  return modes;
}

json::Value genericDimmerProfile(const json::Value& count) {
  if (!json::isWholeIn(count, 1, 512)) fail("Enter a whole number of dimmer channels from 1 to 512.");
  const auto n = static_cast<std::size_t>(json::toNumber(count));
  return makeGeneric(
      "generic-dimmer", "Generic Dimmer", "dimmer", n, [n](std::size_t k) { return dimmerChannelName(n, k); },
      "intensity");
}

json::Value genericRelayProfile(const json::Value& count) {
  if (!json::isWholeIn(count, 1, 512)) fail("Enter a whole number of relay channels from 1 to 512.");
  const auto n = static_cast<std::size_t>(json::toNumber(count));
  return makeGeneric("generic-relay", "Generic Relay", "relay", n, relayChannelName, "relay");
}

bool isGenericDimmer(const json::Value& profile) {
  if (!profile.is_object() || textField(profile, "manufacturer") != "Generic" ||
      textField(profile, "type") != "dimmer") {
    return false;
  }
  const json::Value* source = json::member(profile, "source");
  if (source && source->is_object() && textField(*source, "key") == "generic/4-channel-dimmer-pack" &&
      textField(profile, "id").substr(0, 4) == "ofl-") {
    return true;
  }
  const json::Array* channels = arrayField(profile, "channels");
  if (!channels || textField(profile, "mode") != countText(channels->size())) return false;
  const std::string_view name = textField(profile, "name");
  if (name != "Generic Dimmer" && name != "Dimmer" && name != "4-Channel Dimmer Pack") return false;
  if (!isGenericDimmerId(textField(profile, "id")) && name != "Generic Dimmer") return false;
  for (std::size_t k = 0; k < channels->size(); ++k) {
    if (!isFactoryChannel((*channels)[k], dimmerChannelName(channels->size(), k), "intensity")) return false;
  }
  return true;
}

bool isGenericRelay(const json::Value& profile) {
  if (!profile.is_object() || textField(profile, "manufacturer") != "Generic" ||
      textField(profile, "type") != "relay" || textField(profile, "name") != "Generic Relay") {
    return false;
  }
  const json::Array* channels = arrayField(profile, "channels");
  if (!channels || textField(profile, "mode") != countText(channels->size())) return false;
  for (std::size_t k = 0; k < channels->size(); ++k) {
    if (!isFactoryChannel((*channels)[k], relayChannelName(k), "relay")) return false;
  }
  return true;
}

ChannelMapping mapProfileChannels(const json::Value& from, const json::Value& to, bool uniqueRoles) {
  const json::Array& fromChannels = profileChannels(from);
  const json::Array& toChannels = profileChannels(to);
  ChannelMapping mapping(toChannels.size(), -1);
  if (isGenericDimmer(from) && isGenericDimmer(to)) {
    for (std::size_t k = 0; k < toChannels.size() && k < fromChannels.size(); ++k)
      mapping[k] = static_cast<int>(k);
    return mapping;
  }
  // Name and role together pick the source; each source channel serves one target, first come first.
  const auto identity = [](const json::Value& channel) {
    std::string key(textField(channel, "name"));
    key.push_back('\0');
    key += textField(channel, "role");
    return key;
  };
  const auto hasIdentity = [](const json::Value& channel) {
    return channel.is_object() && stringField(channel, "name") && stringField(channel, "role");
  };
  std::unordered_map<std::string, std::vector<int>> sources;
  for (std::size_t i = fromChannels.size(); i-- > 0;) {
    if (hasIdentity(fromChannels[i])) sources[identity(fromChannels[i])].push_back(static_cast<int>(i));
  }
  for (std::size_t k = 0; k < toChannels.size(); ++k) {
    if (!hasIdentity(toChannels[k])) continue;
    auto found = sources.find(identity(toChannels[k]));
    if (found == sources.end() || found->second.empty()) continue;
    mapping[k] = found->second.back();
    found->second.pop_back();
  }
  if (!uniqueRoles) return mapping;
  std::unordered_map<std::string_view, std::pair<int, int>> fromRoles;  // role -> (count, index)
  std::unordered_map<std::string_view, int> toRoleCounts;
  for (std::size_t i = 0; i < fromChannels.size(); ++i) {
    auto& entry = fromRoles[textField(fromChannels[i], "role")];
    entry.first += 1;
    entry.second = static_cast<int>(i);
  }
  for (const json::Value& channel : toChannels) toRoleCounts[textField(channel, "role")] += 1;
  for (std::size_t k = 0; k < toChannels.size(); ++k) {
    if (mapping[k] != -1) continue;
    const std::string_view role = textField(toChannels[k], "role");
    if (role.empty() || role == "other" || role == "unused") continue;
    const auto source = fromRoles.find(role);
    if (source != fromRoles.end() && source->second.first == 1 && toRoleCounts[role] == 1) {
      mapping[k] = source->second.second;
    }
  }
  return mapping;
}

json::Array remapFixtureValues(const json::Value& from, const json::Value& to, const json::Array& values,
                               const std::optional<ChannelMapping>& mapping) {
  const json::Array& toChannels = profileChannels(to);
  const json::Value* fromId = from.is_object() ? json::member(from, "id") : nullptr;
  const json::Value* toId = to.is_object() ? json::member(to, "id") : nullptr;
  if (!mapping && fromId && toId && json::stringOf(*fromId) &&
      json::stringOf(*fromId) == json::stringOf(*toId) && values.size() == toChannels.size()) {
    return values;
  }
  const ChannelMapping used = mapping ? *mapping : mapProfileChannels(from, to, false);
  json::Array result;
  result.reserve(toChannels.size());
  for (std::size_t k = 0; k < toChannels.size(); ++k) {
    const int source = k < used.size() ? used[k] : -1;
    if (source >= 0 && static_cast<std::size_t>(source) < values.size()) {
      result.push_back(values[static_cast<std::size_t>(source)]);
    } else {
      const json::Value* level = toChannels[k].is_object() ? json::member(toChannels[k], "default") : nullptr;
      result.push_back(level ? *level : json::Value(0));
    }
  }
  return result;
}

namespace {

// Rebuilds one fixture's per-channel transitions for the new channel indices.
json::Object remapTransitions(const json::Object& old, const json::Value& to, const std::vector<bool>& toFine,
                              const ChannelMapping& mapping) {
  const json::Array& channels = profileChannels(to);
  json::Object result;
  for (std::size_t k = 0; k < channels.size(); ++k) {
    const int source = k < mapping.size() ? mapping[k] : -1;
    if (source < 0 || toFine[k] || !hasEditableTransition(channels[k])) continue;
    const auto found = old.find(std::to_string(source));
    if (found != old.end()) result[std::to_string(k)] = found->value();
  }
  return result;
}

// Moves a fixture's timeline tracks to the new indices and rescales their keys; tracks whose channel
// has no place in the new profile are dropped.
void remapTracks(json::Object& timeline, std::string_view fixtureId, const json::Value& from,
                 const json::Value& to, const std::vector<bool>& toFine, const ChannelMapping& mapping) {
  auto found = timeline.find("tracks");
  if (found == timeline.end() || !found->value().is_array()) return;
  const json::Array& fromChannels = profileChannels(from);
  const json::Array& toChannels = profileChannels(to);
  json::Array kept;
  for (json::Value& track : found->value().get_array()) {
    if (!track.is_object() || textField(track, "fixture") != fixtureId) {
      kept.push_back(std::move(track));
      continue;
    }
    const json::Value* slotValue = json::member(track, "slot");
    const auto slot = slotValue ? slotOf(*slotValue) : std::nullopt;
    std::optional<std::size_t> target;
    for (std::size_t k = 0; slot && k < mapping.size() && k < toChannels.size(); ++k) {
      if (mapping[k] >= 0 && static_cast<std::size_t>(mapping[k]) == *slot) {
        target = k;
        break;
      }
    }
    if (!target || toFine[*target] || *slot >= fromChannels.size()) continue;
    const std::uint64_t oldMax = channelMaxValue(fromChannels[*slot]);
    const std::uint64_t newMax = channelMaxValue(toChannels[*target]);
    const bool relay = textField(toChannels[*target], "role") == "relay";
    json::Object& moved = track.get_object();
    moved["slot"] = static_cast<std::int64_t>(*target);
    if (auto keys = moved.find("keys"); keys != moved.end() && keys->value().is_array()) {
      for (json::Value& key : keys->value().get_array()) {
        if (!key.is_object()) continue;
        auto value = key.get_object().find("value");
        if (value == key.get_object().end() || !json::isWholeIn(value->value(), 0, 4294967295.0)) continue;
        const auto old = static_cast<std::uint64_t>(json::toNumber(value->value()));
        std::uint64_t scaled;
        if (relay) {
          scaled = 2 * old >= oldMax ? 255 : 0;  // value >= oldMax / 2, in whole numbers
        } else {
          scaled = roundedScale(old, newMax, oldMax);
        }
        value->value() = static_cast<std::int64_t>(scaled);
      }
    }
    kept.push_back(std::move(track));
  }
  found->value() = std::move(kept);
}

void remapCue(json::Value& cue, std::string_view fixtureId, const json::Value& from, const json::Value& to,
              const std::vector<bool>& toFine, const ChannelMapping& mapping) {
  if (!cue.is_object()) return;
  json::Object& fields = cue.get_object();
  if (auto values = fields.find("values"); values != fields.end() && values->value().is_object()) {
    json::Object& levels = values->value().get_object();
    if (auto entry = levels.find(fixtureId); entry != levels.end() && entry->value().is_array()) {
      entry->value() = remapFixtureValues(from, to, entry->value().get_array(), mapping);
    }
  }
  if (auto transitions = fields.find("channelTransitions");
      transitions != fields.end() && transitions->value().is_object()) {
    json::Object& all = transitions->value().get_object();
    if (auto entry = all.find(fixtureId); entry != all.end() && entry->value().is_object()) {
      json::Object rebuilt = remapTransitions(entry->value().get_object(), to, toFine, mapping);
      if (rebuilt.empty()) {
        all.stable_erase(entry);  // the other fixtures keep their order, as with the browser's delete
      } else {
        entry->value() = std::move(rebuilt);
      }
    }
  }
}

// Last address of each placed fixture per universe: the occupancy the fit test checks against.
struct FitTable {
  std::unordered_map<double, std::array<int, 512>> universes;

  std::array<int, 512>& of(double universe) {
    auto [it, inserted] = universes.try_emplace(universe);
    if (inserted) it->second.fill(-1);
    return it->second;
  }
};

}  // namespace

json::Value replaceProfile(json::Value show, std::string_view profileId, const json::Value& newProfile,
                           const std::optional<ChannelMapping>& mapping) {
  if (!show.is_object()) fail(kProfileGone);
  json::Object& document = show.get_object();
  auto profilesIt = document.find("profiles");
  if (profilesIt == document.end() || !profilesIt->value().is_array()) fail(kProfileGone);
  json::Array& profiles = profilesIt->value().get_array();
  const auto oldIndex = findProfile(profiles, profileId);
  if (!oldIndex) fail(kProfileGone);
  const json::Value oldProfile = profiles[*oldIndex];

  // 2. A new id that already names another profile moves the fixtures to that profile.
  const std::string_view newId = newProfile.is_object() ? textField(newProfile, "id") : std::string_view{};
  std::optional<std::size_t> existing;
  if (newId != profileId) existing = findProfile(profiles, newId);
  const json::Value used = existing ? profiles[*existing] : newProfile;
  validateProfile(used);
  const std::string usedId(textField(used, "id"));
  const std::size_t usedCount = profileChannels(used).size();

  // 3. Fit test: the other fixtures first, then this profile's fixtures one by one in show order.
  json::Array* fixtures = nullptr;
  if (auto it = document.find("fixtures"); it != document.end() && it->value().is_array()) {
    fixtures = &it->value().get_array();
  }
  json::Array noFixtures;
  json::Array& fixtureList = fixtures ? *fixtures : noFixtures;
  std::unordered_map<std::string_view, std::size_t> channelCounts;
  for (const json::Value& profile : profiles) {
    if (profile.is_object())
      channelCounts.try_emplace(textField(profile, "id"), profileChannels(profile).size());
  }
  const auto onOldProfile = [&](const json::Value& fixture) {
    return fixture.is_object() && textField(fixture, "profileId") == profileId;
  };
  FitTable table;
  const auto addressOf = [](const json::Value& fixture) {
    return wholeIn(*json::member(fixture, "address"), 1, 512);
  };
  for (std::size_t i = 0; i < fixtureList.size(); ++i) {
    const json::Value& fixture = fixtureList[i];
    if (!fixture.is_object() || onOldProfile(fixture)) continue;
    const json::Value* universe = json::member(fixture, "universe");
    const json::Value* address = json::member(fixture, "address");
    const auto countIt = channelCounts.find(textField(fixture, "profileId"));
    if (!universe || !json::isFinite(*universe) || !address || !addressOf(fixture) ||
        countIt == channelCounts.end()) {
      continue;
    }
    auto& slots = table.of(json::toNumber(*universe));
    const auto start = static_cast<std::size_t>(*addressOf(fixture));
    for (std::size_t a = start; a < start + countIt->second && a <= 512; ++a) {
      if (slots[a - 1] < 0) slots[a - 1] = static_cast<int>(i);
    }
  }
  for (std::size_t i = 0; i < fixtureList.size(); ++i) {
    const json::Value& fixture = fixtureList[i];
    if (!onOldProfile(fixture)) continue;
    const json::Value* universe = json::member(fixture, "universe");
    const json::Value* address = json::member(fixture, "address");
    if (!universe || !json::isFinite(*universe) || !address || !addressOf(fixture)) continue;
    const double universeNumber = json::toNumber(*universe);
    const auto start = static_cast<std::size_t>(*addressOf(fixture));
    const std::string name(textField(fixture, "name"));
    if (start + usedCount - 1 > 512) {
      fail(name + " would extend past address 512 in Universe " + numberText(universeNumber) + ".");
    }
    auto& slots = table.of(universeNumber);
    for (std::size_t a = start; a < start + usedCount; ++a) {
      if (slots[a - 1] >= 0) {
        fail(name + " would overlap " +
             std::string(textField(fixtureList[static_cast<std::size_t>(slots[a - 1])], "name")) +
             " in Universe " + numberText(universeNumber) + ".");
      }
    }
    for (std::size_t a = start; a < start + usedCount; ++a) slots[a - 1] = static_cast<int>(i);
  }

  // 4-5. Carry every cue's levels, transitions and timeline tracks over, then repoint the fixtures.
  const ChannelMapping channelMapping = mapping ? *mapping : mapProfileChannels(oldProfile, used, true);
  const std::vector<bool> usedFine = fineSlots(used);
  std::vector<std::string> movedIds;
  for (const json::Value& fixture : fixtureList) {
    if (onOldProfile(fixture)) movedIds.emplace_back(textField(fixture, "id"));
  }
  if (auto scenesIt = document.find("scenes"); scenesIt != document.end() && scenesIt->value().is_array()) {
    for (json::Value& scene : scenesIt->value().get_array()) {
      if (!scene.is_object()) continue;
      json::Object& sceneFields = scene.get_object();
      json::Array* steps = nullptr;
      if (auto sequence = sceneFields.find("sequence");
          sequence != sceneFields.end() && sequence->value().is_object()) {
        if (auto it = sequence->value().get_object().find("steps");
            it != sequence->value().get_object().end() && it->value().is_array()) {
          steps = &it->value().get_array();
        }
      }
      json::Object* timeline = nullptr;
      if (auto it = sceneFields.find("timeline"); it != sceneFields.end() && it->value().is_object()) {
        timeline = &it->value().get_object();
      }
      for (const std::string& fixtureId : movedIds) {
        remapCue(scene, fixtureId, oldProfile, used, usedFine, channelMapping);
        if (steps) {
          for (json::Value& step : *steps)
            remapCue(step, fixtureId, oldProfile, used, usedFine, channelMapping);
        }
        if (timeline) remapTracks(*timeline, fixtureId, oldProfile, used, usedFine, channelMapping);
      }
    }
  }
  for (json::Value& fixture : fixtureList) {
    if (onOldProfile(fixture)) fixture.get_object()["profileId"] = usedId;
  }

  // 6. The old profile gives way: removed when the fixtures moved to an existing one, else replaced.
  if (existing) {
    profiles.erase(profiles.begin() + static_cast<std::ptrdiff_t>(*oldIndex));
  } else {
    profiles[*oldIndex] = used;
  }
  return show;
}

json::Value removeProfile(json::Value show, std::string_view profileId, bool removeFixtures) {
  const json::Array* profiles = show.is_object() ? arrayField(show, "profiles") : nullptr;
  const auto index = profiles ? findProfile(*profiles, profileId) : std::nullopt;
  if (!index) fail(kProfileGone);
  std::vector<std::string> users;
  if (const json::Array* fixtures = arrayField(show, "fixtures")) {
    for (const json::Value& fixture : *fixtures) {
      if (fixture.is_object() && textField(fixture, "profileId") == profileId) {
        users.emplace_back(textField(fixture, "id"));
      }
    }
  }
  if (!users.empty() && !removeFixtures) fail("This profile is still in use by patched fixtures.");
  for (const std::string& fixtureId : users) show = removeFixture(std::move(show), fixtureId);
  json::Array& list = show.get_object()["profiles"].get_array();
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(*index));
  return show;
}

}  // namespace pellora::show
