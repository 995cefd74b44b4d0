// Lookup tables over one show document, so that checks over scenes, levels and references stay
// linear in the size of the show. The tables point into the document: it must outlive them and must
// not change while they are used. Lookups follow the rule that the first entry with an id wins.
#pragma once

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/json.hpp"

namespace pellora::show {

struct ProfileFacts {
  const json::Value* profile = nullptr;
  std::size_t channelCount = 0;
  std::vector<bool> fine;      // slot carries a lower byte of another channel
  std::vector<bool> relay;     // base role is "relay"
  std::vector<bool> editable;  // base channel has an editable transition
};

struct FixtureFacts {
  const json::Value* fixture = nullptr;
  const ProfileFacts* profile = nullptr;  // nullptr when the fixture names no profile of the show
  std::string_view name;
};

struct ShowIndex {
  std::unordered_set<double> universes;
  std::unordered_map<std::string_view, ProfileFacts> profiles;
  std::unordered_map<std::string_view, FixtureFacts> fixtures;
  std::unordered_map<std::string_view, const json::Value*> pixelControllers;
  std::unordered_set<std::string_view> scenes;
};

ShowIndex indexShow(const json::Value& show);

ProfileFacts profileFacts(const json::Value& profile);

}  // namespace pellora::show
