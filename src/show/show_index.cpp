/*
 * Builds lookup tables over a show without validating it: entries of the wrong type or without a
 * text id are passed over, so a damaged document gives a smaller index, not an error. Profiles are
 * indexed before fixtures because each fixture's facts point at the facts of its profile.
 */
#include "show/show_index.hpp"

#include "show/profiles.hpp"
#include "show/value_rules.hpp"

namespace pellora::show {

// The vectors are indexed by slot, one entry per base channel. The result keeps a pointer to the
// profile, so it must not be built from a temporary.
ProfileFacts profileFacts(const json::Value& profile) {
  ProfileFacts facts;
  facts.profile = &profile;
  const json::Array& channels = profileChannels(profile);
  facts.channelCount = channels.size();
  facts.fine = fineSlots(profile);
  facts.relay.resize(channels.size());
  facts.editable.resize(channels.size());
  for (std::size_t i = 0; i < channels.size(); ++i) {
    facts.relay[i] = channels[i].is_object() && textField(channels[i], "role") == "relay";
    facts.editable[i] = hasEditableTransition(channels[i]);
  }
  return facts;
}

ShowIndex indexShow(const json::Value& show) {
  ShowIndex index;
  if (!show.is_object()) return index;
  if (const json::Array* universes = arrayField(show, "universes")) {
    for (const json::Value& universe : *universes) {
      const json::Value* id = universe.is_object() ? json::member(universe, "id") : nullptr;
      if (id && json::isNumber(*id)) index.universes.insert(json::toNumber(*id));
    }
  }
  if (const json::Array* profiles = arrayField(show, "profiles")) {
    for (const json::Value& profile : *profiles) {
      if (!profile.is_object()) continue;
      // Testing for the id first avoids computing facts for a duplicate that would be dropped.
      if (const auto id = stringField(profile, "id"); id && !index.profiles.contains(*id)) {
        index.profiles.emplace(*id, profileFacts(profile));
      }
    }
  }
  if (const json::Array* fixtures = arrayField(show, "fixtures")) {
    for (const json::Value& fixture : *fixtures) {
      if (!fixture.is_object()) continue;
      const auto id = stringField(fixture, "id");
      if (!id || index.fixtures.contains(*id)) continue;
      FixtureFacts facts;
      facts.fixture = &fixture;
      facts.name = textField(fixture, "name");
      if (const auto profileId = stringField(fixture, "profileId")) {
        if (auto found = index.profiles.find(*profileId); found != index.profiles.end()) {
          // Points at an element of index.profiles. Map elements stay in place when the map grows
          // or is moved, but a copy of the index would still point into the original.
          facts.profile = &found->second;
        }
      }
      index.fixtures.emplace(*id, facts);
    }
  }
  if (const json::Array* controllers = arrayField(show, "pixelControllers")) {
    for (const json::Value& controller : *controllers) {
      if (!controller.is_object()) continue;
      // try_emplace leaves an existing entry alone, so the first controller with an id is kept.
      if (const auto id = stringField(controller, "id")) index.pixelControllers.try_emplace(*id, &controller);
    }
  }
  if (const json::Array* scenes = arrayField(show, "scenes")) {
    for (const json::Value& scene : *scenes) {
      if (!scene.is_object()) continue;
      if (const auto id = stringField(scene, "id")) index.scenes.insert(*id);
    }
  }
  return index;
}

}  // namespace pellora::show
