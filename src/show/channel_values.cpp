/*
 * Reads and writes channel values that span several byte slots, and answers the questions that
 * depend on a channel's definition: which switch variant applies, whether it jumps or fades, what
 * an option means and how prominently it is shown. The functions work on unchecked profile JSON,
 * so missing or mistyped fields lead to fallbacks. Most go through profileChannels for the channel
 * list and slotIndex for any index found in the data. Reading and writing must agree on byte order
 * and on the limit of fine entries, which channelMaxValue shares.
 */
#include "show/channel_values.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "common/text.hpp"
#include "show/value_rules.hpp"

namespace pellora::show {

namespace {

// Gives profileChannels something to return by reference when a profile has no channels; it
// outlives every call.
const json::Array kNoChannels;

std::uint8_t levelAt(std::span<const std::uint8_t> levels, std::size_t slot) {
  return slot < levels.size() ? levels[slot] : 0;
}

// Up to three fine entries exist in a valid profile; more are ignored so that arithmetic on
// unchecked data cannot leave 64 bits.
constexpr std::size_t kMaxFine = 3;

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
      // The space is written just before the next letter or digit, so the result has none at
      // either end. "No-Function (0)" becomes "no function 0".
      if (pendingSpace && !words.empty()) words.push_back(' ');
      pendingSpace = dottedI;
      words.push_back(static_cast<char>(c));
    } else {
      pendingSpace = true;
    }
  }
  return words;
}

// The whole phrase must match: an optional prefix, one state, then an optional " shutter". "lamp
// on" and "strobe open shutter" are states, while "strobe slow" is not, because "slow" is not in
// the list.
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

}  // namespace

bool isColorRole(std::string_view role) {
  return role == "red" || role == "green" || role == "blue" || role == "white" || role == "amber" ||
         role == "lime" || role == "uv";
}

bool isSnappingRole(std::string_view role) {
  return role == "shutter" || role == "gobo" || role == "color-wheel" || role == "relay" || role == "other";
}

// The range is tested before the cast, since converting a negative or oversized double to an
// unsigned type is undefined. Callers still have to compare the result with their own array size.
std::optional<std::size_t> slotIndex(const json::Value& entry) {
  if (!json::isWholeIn(entry, 0, 4294967295.0)) return std::nullopt;
  return static_cast<std::size_t>(json::toNumber(entry));
}

// The reference points into the profile, so it holds only as long as the profile lives and its
// channels are not replaced.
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
      if (const auto slot = slotIndex(entry); slot && *slot < slots.size()) slots[*slot] = true;
    }
  }
  return slots;
}

// A channel without fine entries gives 255, one with two gives 16,777,215. Longer lists stop at
// kMaxFine, which also keeps the shift below 64 bits.
std::uint64_t channelMaxValue(const json::Value& channel) {
  const json::Array* fine = channel.is_object() ? arrayField(channel, "fine") : nullptr;
  const std::size_t bytes = 1 + (fine ? std::min(fine->size(), kMaxFine) : 0);
  return (std::uint64_t{1} << (8 * bytes)) - 1;
}

// The coarse byte is the most significant and the fine bytes follow in list order: coarse 1 and
// fine 2 read as 1 * 256 + 2 = 258.
std::uint64_t readChannelValue(const json::Value& profile, std::size_t index,
                               std::span<const std::uint8_t> levels, std::size_t offset) {
  const json::Array& channels = profileChannels(profile);
  if (index >= channels.size()) return 0;
  std::uint64_t value = levelAt(levels, offset + index);
  const json::Array* fine = channels[index].is_object() ? arrayField(channels[index], "fine") : nullptr;
  if (!fine) return value;
  for (std::size_t k = 0; k < fine->size() && k < kMaxFine; ++k) {
    const auto slot = slotIndex((*fine)[k]);
    // An unusable fine entry still takes up a byte, as 0, so the value keeps the scale that
    // channelMaxValue reports.
    value = value * 256 + (slot ? levelAt(levels, offset + *slot) : 0);
  }
  return value;
}

void writeChannelValue(const json::Value& profile, std::size_t index, std::uint64_t value,
                       std::span<std::uint8_t> levels, std::size_t offset) {
  const json::Array& channels = profileChannels(profile);
  if (index >= channels.size()) return;
  // Clamping also guarantees that what is left after the fine bytes are split off fits the coarse
  // byte.
  value = std::min(value, channelMaxValue(channels[index]));
  const json::Array* fine = channels[index].is_object() ? arrayField(channels[index], "fine") : nullptr;
  if (fine) {
    // Bytes come off the low end, so the last fine entry is served first. Writing 258 with one
    // fine entry stores 2 there and leaves 1 for the coarse slot.
    for (std::size_t k = std::min(fine->size(), kMaxFine); k-- > 0;) {
      const auto slot = slotIndex((*fine)[k]);
      if (slot && offset + *slot < levels.size())
        levels[offset + *slot] = static_cast<std::uint8_t>(value % 256);
      // The division happens even when the slot could not be written; otherwise the remaining
      // bytes would land one place too low.
      value /= 256;
    }
  }
  if (offset + index < levels.size()) levels[offset + index] = static_cast<std::uint8_t>(value);
}

// The result refers into the profile, or to a static null value when the index is out of range, so
// it must not outlive the profile.
const json::Value& resolveChannel(const json::Value& profile, std::size_t index,
                                  std::span<const std::uint8_t> levels, std::size_t offset) {
  static const json::Value kNone;
  const json::Array& channels = profileChannels(profile);
  if (index >= channels.size()) return kNone;
  const json::Value& channel = channels[index];
  const json::Value* switchValue = channel.is_object() ? json::member(channel, "switch") : nullptr;
  if (!switchValue || !switchValue->is_object()) return channel;
  const json::Value* master = json::member(*switchValue, "master");
  const auto slot = master ? slotIndex(*master) : std::nullopt;
  const json::Array* variants = arrayField(*switchValue, "variants");
  if (!slot || !variants) return channel;
  // The master is read at its full width, so variant ranges are compared with the combined coarse
  // and fine value, not with one byte.
  const double value = static_cast<double>(readChannelValue(profile, *slot, levels, offset));
  for (const json::Value& variant : *variants) {
    const json::Value* min = json::member(variant, "min");
    const json::Value* max = json::member(variant, "max");
    const json::Value* definition = json::member(variant, "channel");
    if (!min || !max || !definition || !json::isFinite(*min) || !json::isFinite(*max)) continue;
    // Both ends of the range count, and where ranges overlap the first variant in the list wins.
    if (json::toNumber(*min) <= value && value <= json::toNumber(*max)) return *definition;
  }
  return channel;
}

bool isSnapChannel(const json::Value& channel) {
  if (!channel.is_object()) return false;
  const json::Value* snap = json::member(channel, "snap");
  // A boolean `snap` overrides the role in both directions; a value of another type is ignored and
  // the role decides.
  if (snap && snap->is_bool()) return snap->get_bool();
  return isSnappingRole(textField(channel, "role"));
}

// A relay cannot be given a transition. An unused channel can have one only if it carries a
// switch, whose variants may define something else for the slot.
bool hasEditableTransition(const json::Value& channel) {
  if (!channel.is_object()) return false;
  const std::string_view role = textField(channel, "role");
  if (role == "relay") return false;
  return role != "unused" || hasMember(channel, "switch");
}

// The order of the tests sets the priority: a relay jumps whatever the scene says, then the
// scene's setting counts if the channel accepts one, then the channel's own rule. A shutter set to
// "fade" therefore fades, and one without a setting jumps.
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
  // A range of a single value leaves nothing to adjust, so it is a state even if `kind` says
  // "variable".
  if (min && max && json::isFinite(*min) && json::isFinite(*max) &&
      json::toNumber(*min) == json::toNumber(*max)) {
    return false;
  }
  // A stated `kind` settles the matter; the wording of the name is consulted only when there is
  // none.
  if (const json::Value* kind = json::member(option, "kind")) return json::stringOf(*kind) == "variable";
  return !isStateWords(optionWords(textField(option, "name")));
}

std::uint64_t optionValue(const json::Value& option, double fraction) {
  const json::Value* minValue = json::member(option, "min");
  const json::Value* maxValue = json::member(option, "max");
  const double min = minValue && json::isFinite(*minValue) ? json::toNumber(*minValue) : 0;
  // Without a usable maximum the range shrinks to the minimum, and every fraction gives that same
  // value.
  const double max = maxValue && json::isFinite(*maxValue) ? json::toNumber(*maxValue) : min;
  const double f = fraction > 0 ? std::min(fraction, 1.0) : 0.0;  // NaN counts as 0
  // From 10 to 19 at a fraction of 0.5 this is 14.5, rounded to 15. Negative results become 0
  // before the conversion to an unsigned type.
  const double value = json::roundHalfUp(min + f * (max - min));
  return value > 0 ? static_cast<std::uint64_t>(value) : 0;
}

// Works in two passes: first each channel's mode from its own fields, then the modes of coarse
// channels carried over to their fine slots. The second pass needs the first to be complete, as a
// fine slot may lie before or after its coarse channel.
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
      const auto slot = slotIndex(entry);
      if (!slot || *slot >= modes.size()) continue;
      // A mode is only ever tightened here: hidden overrides everything, and advanced replaces
      // shown but leaves a hidden fine slot hidden.
      if (modes[i] == "hidden" || (modes[i] == "advanced" && modes[*slot] == "shown"))
        modes[*slot] = modes[i];
    }
  }
  return modes;
}

}  // namespace pellora::show
