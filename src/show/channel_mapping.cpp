/*
 * Decides which channel of an old profile feeds each channel of a new one, and carries a fixture's
 * level array across on that basis. Pairs are made by equal name and role, then, if asked for, by
 * a role that occurs once on both sides. remapFixtureValues uses the mapping it is given or builds
 * one without the role step, and fills whatever has no source from the new profile's defaults.
 * Nothing is kept between calls.
 */
#include "show/channel_mapping.hpp"

#include <string>
#include <unordered_map>
#include <utility>

#include "show/channel_values.hpp"
#include "show/generic_profiles.hpp"
#include "show/value_rules.hpp"

namespace pellora::show {

ChannelMapping mapProfileChannels(const json::Value& from, const json::Value& to, bool uniqueRoles) {
  const json::Array& fromChannels = profileChannels(from);
  const json::Array& toChannels = profileChannels(to);
  ChannelMapping mapping(toChannels.size(), -1);
  // Generic dimmers map by position because their channel names depend on the count: a single
  // channel is "Intensity", the first of four is "Dimmer 1", so names would not match. Going from
  // 2 to 4 channels gives 0, 1, -1, -1.
  if (isGenericDimmer(from) && isGenericDimmer(to)) {
    for (std::size_t k = 0; k < toChannels.size() && k < fromChannels.size(); ++k)
      mapping[k] = static_cast<int>(k);
    return mapping;
  }
  // Name and role together pick the source; each source channel serves one target, first come first.
  const auto identity = [](const json::Value& channel) {
    std::string key(textField(channel, "name"));
    // The separator keeps name "ab" with role "c" apart from name "a" with role "bc".
    key.push_back('\0');
    key += textField(channel, "role");
    return key;
  };
  const auto hasIdentity = [](const json::Value& channel) {
    return channel.is_object() && stringField(channel, "name") && stringField(channel, "role");
  };
  std::unordered_map<std::string, std::vector<int>> sources;
  // Walking backwards leaves the lowest index at the end of each list, where it is taken first.
  // Twins at 0 and 3 are stored as 3, 0, so the first matching target gets 0 and the second gets
  // 3.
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
    // The counts cover whole profiles, including channels already paired above. One on both sides
    // means the source's only possible partner is this target, so it cannot be in use already.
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
  // An equal id alone is not enough: an array of another length still goes through the mapping, so
  // that the result has one entry per target channel.
  if (!mapping && fromId && toId && json::stringOf(*fromId) &&
      json::stringOf(*fromId) == json::stringOf(*toId) && values.size() == toChannels.size()) {
    return values;
  }
  const ChannelMapping used = mapping ? *mapping : mapProfileChannels(from, to, false);
  json::Array result;
  result.reserve(toChannels.size());
  for (std::size_t k = 0; k < toChannels.size(); ++k) {
    // A mapping from the caller may be shorter than the channel list or point past the end of the
    // values; both cases end in the default below.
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

}  // namespace pellora::show
