/*
 * Checks, completes and edits the order of fixture tiles, a list whose entries are either fixture
 * ids or groups with a list of member ids. The edits start from effectiveLayout, so that every
 * fixture with an id has a place, take the moved fixtures out with removeFromLayout, insert them
 * again and store the full list in the show. They work on their own copy of the show and return
 * it. Positions are plain indexes, so they have to be looked up again after any removal.
 */
#include "show/fixture_layout.hpp"

#include <unordered_set>

#include "common/text.hpp"
#include "show/value_rules.hpp"

namespace pellora::show {

namespace {

constexpr const char* kNoFixture = "That fixture is no longer patched.";
constexpr const char* kNoTarget = "Choose a fixture to place this beside.";
constexpr const char* kNoGroupName = "Enter a group name.";
constexpr const char* kBadGroup = "Invalid fixture group.";
constexpr const char* kBadLayoutFixture = "Unknown or repeated fixture in the layout.";

std::optional<std::size_t> indexById(const json::Array& list, std::string_view id) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].is_object() && stringField(list[i], "id") == id) return i;
  }
  return std::nullopt;
}

// Where a fixture sits in a layout. Both values are indexes and go stale as soon as something
// before them is inserted or removed.
struct Location {
  std::size_t entry = 0;
  std::optional<std::size_t> member;  // set when the fixture is inside the group at `entry`
};

// Compares bare entries and group members only; the id of a group itself is not found.
std::optional<Location> locate(const json::Array& layout, std::string_view id) {
  for (std::size_t i = 0; i < layout.size(); ++i) {
    const json::Value& entry = layout[i];
    if (const auto text = json::stringOf(entry)) {
      if (*text == id) return Location{i, std::nullopt};
      continue;
    }
    const json::Array* members = entry.is_object() ? arrayField(entry, "members") : nullptr;
    if (!members) continue;
    for (std::size_t k = 0; k < members->size(); ++k) {
      if (json::stringOf((*members)[k]) == id) return Location{i, k};
    }
  }
  return std::nullopt;
}

bool hasFixture(const json::Value& show, std::string_view id) {
  return indexById(json::listField(show, "fixtures"), id).has_value();
}

void storeLayout(json::Value& show, json::Array layout) {
  show.get_object()["fixtureLayout"] = std::move(layout);
}

}  // namespace

// A missing layout is valid, and so is one that leaves fixtures out, since effectiveLayout appends
// them. What is stored must name existing fixtures, with no fixture in two places.
void validateFixtureLayout(const json::Value& show) {
  const json::Value* layout = json::member(show, "fixtureLayout");
  if (!layout) return;
  if (!isList(*layout, 512)) fail("Invalid fixture layout.");
  std::unordered_set<std::string_view> fixtureIds;
  for (const json::Value& fixture : json::listField(show, "fixtures"))
    fixtureIds.insert(textField(fixture, "id"));
  // Shared by bare entries and members of all groups, so a fixture cannot stand alone and also be
  // in a group. The sets hold views into the show, which stays unchanged here.
  std::unordered_set<std::string_view> seen;
  std::unordered_set<std::string_view> groups;
  const auto place = [&](const json::Value& entry) {
    const auto id = json::stringOf(entry);
    if (!id || !fixtureIds.contains(*id) || !seen.insert(*id).second) fail(kBadLayoutFixture);
  };
  for (const json::Value& entry : layout->get_array()) {
    if (entry.is_string()) {
      place(entry);
      continue;
    }
    const json::Value* id = entry.is_object() ? json::member(entry, "id") : nullptr;
    const json::Value* members = entry.is_object() ? json::member(entry, "members") : nullptr;
    // isKey is tested first because the dereferences after it rely on the id being text. A group
    // id may equal neither a fixture id nor an earlier group id.
    if (!id || !isKey(*id) || fixtureIds.contains(*json::stringOf(*id)) ||
        groups.contains(*json::stringOf(*id)) || !isTextField(entry, "name") || !members ||
        !isList(*members, 512, 2)) {
      fail(kBadGroup);
    }
    groups.insert(*json::stringOf(*id));
    for (const json::Value& member : members->get_array()) place(member);
  }
}

json::Array effectiveLayout(const json::Value& show) {
  json::Array layout;
  if (const json::Value* stored = show.is_object() ? json::member(show, "fixtureLayout") : nullptr;
      stored && stored->is_array()) {
    layout = stored->get_array();
  }
  // Holds views of strings inside `layout`, which must therefore not be modified while the set is
  // in use.
  std::unordered_set<std::string_view> mentioned;
  for (const json::Value& entry : layout) {
    if (const auto id = json::stringOf(entry)) {
      mentioned.insert(*id);
    } else if (const json::Array* members = entry.is_object() ? arrayField(entry, "members") : nullptr) {
      for (const json::Value& member : *members) {
        if (const auto id = json::stringOf(member)) mentioned.insert(*id);
      }
    }
  }
  struct Loose {
    double universe;
    double address;
    std::string_view id;
  };
  std::vector<Loose> loose;
  for (const json::Value& fixture : json::listField(show, "fixtures")) {
    if (!fixture.is_object()) continue;
    const auto id = stringField(fixture, "id");
    if (!id || mentioned.contains(*id)) continue;
    // Recording the id here keeps a fixture id that occurs twice in the show from getting two
    // tiles.
    mentioned.insert(*id);
    loose.push_back({json::finiteNumber(json::member(fixture, "universe")).value_or(0),
                     json::finiteNumber(json::member(fixture, "address")).value_or(0), *id});
  }
  // The stable sort leaves fixtures with the same universe and address in the order of the show. A
  // missing universe or address counts as 0.
  std::stable_sort(loose.begin(), loose.end(), [](const Loose& a, const Loose& b) {
    return a.universe != b.universe ? a.universe < b.universe : a.address < b.address;
  });
  json::Array result = layout;
  for (const Loose& entry : loose) result.emplace_back(json::String(entry.id));
  return result;
}

// Groups shrink with their members: without A, a group of A, B and C keeps B and C; without A and
// B, it is replaced by the bare entry C in the same position; without all three, it disappears.
json::Array removeFromLayout(const json::Array& layout, const std::vector<std::string>& ids) {
  const std::unordered_set<std::string_view> removed(ids.begin(), ids.end());
  const auto isRemoved = [&](const json::Value& value) {
    const auto id = json::stringOf(value);
    return id && removed.contains(*id);
  };
  json::Array result;
  for (const json::Value& entry : layout) {
    if (entry.is_string()) {
      if (!isRemoved(entry)) result.push_back(entry);
      continue;
    }
    const json::Array* members = entry.is_object() ? arrayField(entry, "members") : nullptr;
    // An entry that is neither an id nor a group with members is passed on unchanged.
    if (!members) {
      result.push_back(entry);
      continue;
    }
    json::Array kept;
    for (const json::Value& member : *members) {
      if (!isRemoved(member)) kept.push_back(member);
    }
    if (kept.size() >= 2) {
      // Copying the whole entry preserves the group's id, name and any other fields.
      json::Value group = entry;
      group.get_object()["members"] = std::move(kept);
      result.push_back(std::move(group));
    } else if (kept.size() == 1) {
      result.push_back(kept[0]);
    }
  }
  return result;
}

// The new group goes where the first id stood, and its members follow the order of `ids`, not that
// of the layout. Fixtures that were in other groups leave them.
json::Value groupFixtures(json::Value show, const std::vector<std::string>& ids, const json::Value& name,
                          std::string groupId, const IdMaker& newId) {
  const auto nameText = json::stringOf(name);
  if (!nameText || text::jsTrim(*nameText).empty()) fail(kNoGroupName);
  if (ids.size() < 2 || ids.size() > 512) fail(kBadGroup);
  for (const std::string& id : ids) {
    if (!hasFixture(show, id)) fail(kNoFixture);
  }
  const json::Array layout = effectiveLayout(show);
  // The lookup cannot come up empty: the loop above found the fixture in the show, and
  // effectiveLayout includes every such fixture.
  const std::size_t position = locate(layout, ids.front())->entry;
  json::Array before(layout.begin(), layout.begin() + static_cast<std::ptrdiff_t>(position));
  json::Array after(layout.begin() + static_cast<std::ptrdiff_t>(position), layout.end());
  // Cutting the list at the position before removing anything avoids correcting the index
  // afterwards. With A, B, C, D and the ids C, A, the front part shrinks to B, the group follows,
  // and D comes last.
  json::Array result = removeFromLayout(before, ids);
  json::Object group;
  group["id"] = groupId.empty() ? newId("group") : groupId;
  group["name"] = text::jsTrim(*nameText);
  json::Array members;
  for (const std::string& id : ids) members.emplace_back(id);
  group["members"] = std::move(members);
  result.emplace_back(std::move(group));
  for (json::Value& entry : removeFromLayout(after, ids)) result.push_back(std::move(entry));
  storeLayout(show, std::move(result));
  return show;
}

// There are three paths: a lone target with "group" starts a new group, two members of one group
// are reordered within it, and anything else is a removal followed by an insertion. Dropping a
// tile on itself returns the show before any check is made.
json::Value placeFixtureTile(json::Value show, std::string_view moving, std::string_view target,
                             std::string_view position, const json::Value& groupName, std::string groupId,
                             const IdMaker& newId) {
  if (moving == target) return show;
  if (!hasFixture(show, moving)) fail(kNoFixture);
  if (position != "before" && position != "after" && position != "group") fail(kNoTarget);
  json::Array layout = effectiveLayout(show);
  const auto targetAt = locate(layout, target);
  if (!targetAt) fail(kNoTarget);
  if (!targetAt->member && position == "group") {
    // The target is passed first so that the group appears in its place and lists it ahead of the
    // moved fixture.
    return groupFixtures(std::move(show), {std::string(target), std::string(moving)}, groupName,
                         std::move(groupId), newId);
  }
  const auto movingAt = locate(layout, moving);
  // Reordering happens directly in the member list because removeFromLayout would dissolve a group
  // of two as soon as one member was taken out.
  if (targetAt->member && movingAt && movingAt->member && movingAt->entry == targetAt->entry) {
    if (position == "group") return show;
    json::Array& members = layout[targetAt->entry].get_object()["members"].get_array();
    members.erase(members.begin() + static_cast<std::ptrdiff_t>(*movingAt->member));
    // The target is located again since the erase may have shifted it. Moving A after B in A, B, C
    // leaves B, C with B at 0, so A goes in at 1, giving B, A, C.
    const auto at = *locate(layout, target)->member + (position == "after" ? 1 : 0);
    members.insert(members.begin() + static_cast<std::ptrdiff_t>(at), json::String(moving));
    storeLayout(show, std::move(layout));
    return show;
  }
  layout = removeFromLayout(layout, {std::string(moving)});
  // The removal may have shifted entries or dissolved the group the fixture came from, so
  // `targetAt` no longer applies.
  const Location place = *locate(layout, target);
  if (place.member) {
    json::Array& members = layout[place.entry].get_object()["members"].get_array();
    // A target inside a group draws the fixture into that group: at the end for "group", otherwise
    // next to the target.
    const std::size_t at = position == "group"   ? members.size()
                           : position == "after" ? *place.member + 1
                                                 : *place.member;
    members.insert(members.begin() + static_cast<std::ptrdiff_t>(at), json::String(moving));
  } else {
    const std::size_t at = place.entry + (position == "after" ? 1 : 0);
    layout.insert(layout.begin() + static_cast<std::ptrdiff_t>(at), json::String(moving));
  }
  storeLayout(show, std::move(layout));
  return show;
}

}  // namespace pellora::show
