/*
 * Builds dimmer and relay profiles of any size from 1 to 512 channels, and recognises such
 * profiles again later. Both directions share the helpers for the channel names and the mode text,
 * and recognition compares a profile with what the factory would write for its channel count. A
 * change to those helpers or to the keys written therefore also changes which existing profiles
 * are recognised.
 */
#include "show/generic_profiles.hpp"

#include <algorithm>
#include <string>

#include "show/channel_values.hpp"
#include "show/value_rules.hpp"

namespace pellora::show {

namespace {

std::string countText(std::size_t count) {
  return std::to_string(count) + " ch";
}

// A single channel has a name of its own; otherwise numbering starts at 1, so index 0 of four is
// "Dimmer 1".
std::string dimmerChannelName(std::size_t count, std::size_t k) {
  return count == 1 ? std::string("Intensity") : "Dimmer " + std::to_string(k + 1);
}

std::string relayChannelName(std::size_t k) {
  return "Relay " + std::to_string(k + 1);
}

// Exactly the keys name, role and default, as the factory writes them.
bool isFactoryChannel(const json::Value& channel, std::string_view name, std::string_view role) {
  // The key count rules out channels that have been extended, for example with a `fine` list, even
  // when the three expected keys still match.
  if (!channel.is_object() || channel.get_object().size() != 3) return false;
  const json::Value* level = json::member(channel, "default");
  return stringField(channel, "name") == name && stringField(channel, "role") == role && level &&
         json::isNumber(*level) && json::toNumber(*level) == 0;
}

// Accepts "generic-dimmer" and "generic-dimmer-12", but not "generic-dimmers" or a trailing dash
// without digits. The number is not compared with the channel count.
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
  // One channel gives the bare id, four give "generic-dimmer-4" along with the mode "4 ch". The
  // count has been checked by the callers.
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

}  // namespace

json::Value genericDimmerProfile(const json::Value& count) {
  // The check has to precede the conversion below, which takes a whole number in range for
  // granted.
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

// There are two ways to qualify: by the source key of an imported pack, in which case the channels
// are not examined, or by matching the factory's output channel by channel. mapProfileChannels
// relies on the answer to pair channels by position.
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
  // The mode must state the actual number of channels, so a profile that gained or lost one
  // without a new mode text does not match.
  if (!channels || textField(profile, "mode") != countText(channels->size())) return false;
  const std::string_view name = textField(profile, "name");
  if (name != "Generic Dimmer" && name != "Dimmer" && name != "4-Channel Dimmer Pack") return false;
  // The name "Generic Dimmer" is accepted with any id, while the other two names also need an id
  // of the generic form.
  if (!isGenericDimmerId(textField(profile, "id")) && name != "Generic Dimmer") return false;
  for (std::size_t k = 0; k < channels->size(); ++k) {
    if (!isFactoryChannel((*channels)[k], dimmerChannelName(channels->size(), k), "intensity")) return false;
  }
  return true;
}

// Stricter on the name than the dimmer test, with a single one allowed, but the id plays no part.
// One renamed channel or a default other than 0 is enough for a no.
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

}  // namespace pellora::show
