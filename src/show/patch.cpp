#include "show/patch.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "common/ids.hpp"
#include "common/text.hpp"
#include "show/profiles.hpp"
#include "show/value_rules.hpp"

namespace pellora::show {

namespace {

constexpr const char* kNoFixture = "That fixture is no longer patched.";
constexpr const char* kNoUniverse = "Choose a universe.";
constexpr const char* kOutOfRange = "This fixture must fit within addresses 1–512.";
constexpr const char* kNoTarget = "Choose a fixture to place this beside.";
constexpr const char* kNoGroupName = "Enter a group name.";
constexpr const char* kBadGroup = "Invalid fixture group.";
constexpr const char* kBadLayoutFixture = "Unknown or repeated fixture in the layout.";
constexpr const char* kInvalidUniverse = "Invalid universe.";

constexpr std::size_t kMaxFixtures = 512;
constexpr std::size_t kMaxUniverses = 32;

const json::Array kEmpty;

const json::Array& listOf(const json::Value& show, std::string_view key) {
  const json::Array* list = show.is_object() ? arrayField(show, key) : nullptr;
  return list ? *list : kEmpty;
}

// The member array of an object, created (or replaced when it is not an array) for editing.
json::Array& editableList(json::Object& object, std::string_view key) {
  json::Value& value = object[key];
  if (!value.is_array()) value = json::Array();
  return value.get_array();
}

std::optional<std::size_t> indexById(const json::Array& list, std::string_view id) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].is_object() && stringField(list[i], "id") == id) return i;
  }
  return std::nullopt;
}

// A number as the patch reads one: 1e400, which the browser reads as Infinity, is no number here.
std::optional<double> numberOf(const json::Value* value) {
  if (!value || !json::isFinite(*value)) return std::nullopt;
  return json::toNumber(*value);
}

bool hasUniverse(const json::Value& show, const json::Value& universe) {
  if (!json::isFinite(universe)) return false;
  const double number = json::toNumber(universe);
  for (const json::Value& entry : listOf(show, "universes")) {
    if (entry.is_object() && numberOf(json::member(entry, "id")) == number) return true;
  }
  return false;
}

// Channel count of every profile by id, first entry winning.
std::unordered_map<std::string_view, std::size_t> channelCounts(const json::Value& show) {
  std::unordered_map<std::string_view, std::size_t> counts;
  for (const json::Value& profile : listOf(show, "profiles")) {
    if (!profile.is_object()) continue;
    if (const auto id = stringField(profile, "id")) counts.try_emplace(*id, profileChannels(profile).size());
  }
  return counts;
}

bool isBodySize(const json::Value& body) {
  if (!body.is_object() || body.get_object().empty()) return false;
  for (const auto& entry : body.get_object()) {
    const std::string_view key = entry.key();
    if (key != "length" && key != "depth" && key != "height") return false;
    if (!json::isFinite(entry.value())) return false;
    const double size = json::toNumber(entry.value());
    if (!(size > 0 && size <= 1000000)) return false;
  }
  return true;
}

std::string fixtureName(const json::Array& fixtures, int index) {
  return std::string(textField(fixtures[static_cast<std::size_t>(index)], "name"));
}

struct Location {
  std::size_t entry = 0;
  std::optional<std::size_t> member;  // set when the fixture is inside the group at `entry`
};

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
  return indexById(listOf(show, "fixtures"), id).has_value();
}

void storeLayout(json::Value& show, json::Array layout) {
  show.get_object()["fixtureLayout"] = std::move(layout);
}

// Every cue of a scene: the scene itself and each step of its sequence.
template <typename Visit>
void forEachCue(json::Value& show, Visit&& visit) {
  if (!show.is_object()) return;
  auto scenes = show.get_object().find("scenes");
  if (scenes == show.get_object().end() || !scenes->value().is_array()) return;
  for (json::Value& scene : scenes->value().get_array()) {
    if (!scene.is_object()) continue;
    visit(scene);
    auto sequence = scene.get_object().find("sequence");
    if (sequence == scene.get_object().end() || !sequence->value().is_object()) continue;
    auto steps = sequence->value().get_object().find("steps");
    if (steps == sequence->value().get_object().end() || !steps->value().is_array()) continue;
    for (json::Value& step : steps->value().get_array()) {
      if (step.is_object()) visit(step);
    }
  }
}

// Boost's plain erase moves the last member into the gap; the browser's delete keeps the others in
// their order, and so must the console, or the two print the same show differently.
void eraseMember(json::Object& object, std::string_view container, std::string_view key) {
  auto found = object.find(container);
  if (found != object.end() && found->value().is_object()) found->value().get_object().stable_erase(key);
}

}  // namespace

IdMaker randomIds() {
  return [](std::string_view prefix) { return ids::newObjectId(prefix); };
}

void validateUniverses(const json::Value& show) {
  std::unordered_set<double> seen;
  const json::Array& universes = listOf(show, "universes");
  for (const json::Value& universe : universes) {
    const json::Value* id = universe.is_object() ? json::member(universe, "id") : nullptr;
    if (!id || !json::isWholeIn(*id, 1, 32768) || !isTextField(universe, "name")) fail(kInvalidUniverse);
  }
  for (const json::Value& universe : universes) {
    if (!seen.insert(json::toNumber(*json::member(universe, "id"))).second) {
      fail(duplicateMessage("universe number"));
    }
  }
}

void validateFixtures(const json::Value& show) {
  const auto counts = channelCounts(show);
  std::unordered_set<double> universes;
  for (const json::Value& universe : listOf(show, "universes")) {
    if (const auto id = numberOf(universe.is_object() ? json::member(universe, "id") : nullptr))
      universes.insert(*id);
  }
  std::unordered_map<double, Occupancy> occupancy;
  const json::Array& fixtures = listOf(show, "fixtures");
  for (std::size_t i = 0; i < fixtures.size(); ++i) {
    const json::Value& fixture = fixtures[i];
    const json::Value* id = fixture.is_object() ? json::member(fixture, "id") : nullptr;
    if (!id || !isKey(*id) || !isTextField(fixture, "name")) fail("A fixture is missing a name or ID.");
    const std::string name(textField(fixture, "name"));
    if (const json::Value* body = json::member(fixture, "bodyFt"); body && !isBodySize(*body)) {
      fail("Enter positive fixture dimensions in feet, or leave unknown dimensions blank.");
    }
    if (const json::Value* icon = json::member(fixture, "icon")) {
      const auto text = json::stringOf(*icon);
      if (!text || !isProfileType(*text)) fail("Invalid fixture icon.");
    }
    const auto profileId = stringField(fixture, "profileId");
    const auto count = profileId ? counts.find(*profileId) : counts.end();
    const auto universe = numberOf(json::member(fixture, "universe"));
    if (count == counts.end() || !universe || !universes.contains(*universe)) {
      fail(name + " needs a valid profile and universe.");
    }
    const json::Value* addressValue = json::member(fixture, "address");
    const auto address = addressValue ? wholeIn(*addressValue, 1, 512) : std::nullopt;
    if (!address || *address + static_cast<std::int64_t>(count->second) - 1 > 512) {
      fail(name + " overflows its universe.");
    }
    auto [slotsIt, inserted] = occupancy.try_emplace(*universe);
    Occupancy& slots = slotsIt->second;
    if (inserted) slots.fill(-1);
    const auto first = static_cast<std::size_t>(*address) - 1;
    const std::size_t end = first + count->second;
    for (std::size_t slot = first; slot < end; ++slot) {
      if (slots[slot] >= 0) fail(name + " overlaps " + fixtureName(fixtures, slots[slot]) + ".");
    }
    for (std::size_t slot = first; slot < end; ++slot) slots[slot] = static_cast<int>(i);
  }
  std::unordered_set<std::string_view> ids;
  for (const json::Value& fixture : fixtures) {
    if (!ids.insert(textField(fixture, "id")).second) fail(duplicateMessage("fixture ID"));
  }
}

void validateFixtureLayout(const json::Value& show) {
  const json::Value* layout = json::member(show, "fixtureLayout");
  if (!layout) return;
  if (!isList(*layout, 512)) fail("Invalid fixture layout.");
  std::unordered_set<std::string_view> fixtureIds;
  for (const json::Value& fixture : listOf(show, "fixtures")) fixtureIds.insert(textField(fixture, "id"));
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
    if (!id || !isKey(*id) || fixtureIds.contains(*json::stringOf(*id)) ||
        groups.contains(*json::stringOf(*id)) || !isTextField(entry, "name") || !members ||
        !isList(*members, 512, 2)) {
      fail(kBadGroup);
    }
    groups.insert(*json::stringOf(*id));
    for (const json::Value& member : members->get_array()) place(member);
  }
}

std::optional<std::int64_t> fixtureLastAddress(const json::Value& fixture, const json::Value& profile) {
  const json::Value* address = fixture.is_object() ? json::member(fixture, "address") : nullptr;
  if (!address || !json::isWhole(*address)) return std::nullopt;
  return static_cast<std::int64_t>(json::toNumber(*address)) +
         static_cast<std::int64_t>(profileChannels(profile).size()) - 1;
}

Occupancy universeOccupancy(const json::Value& show, const json::Value& universe, std::string_view leaveOut) {
  Occupancy slots;
  slots.fill(-1);
  if (!json::isFinite(universe)) return slots;
  const double number = json::toNumber(universe);
  const auto counts = channelCounts(show);
  const json::Array& fixtures = listOf(show, "fixtures");
  for (std::size_t i = 0; i < fixtures.size(); ++i) {
    const json::Value& fixture = fixtures[i];
    if (!fixture.is_object() || numberOf(json::member(fixture, "universe")) != number) continue;
    const auto id = stringField(fixture, "id");
    if (!leaveOut.empty() && id == leaveOut) continue;
    const auto profileId = stringField(fixture, "profileId");
    const auto count = profileId ? counts.find(*profileId) : counts.end();
    const json::Value* addressValue = json::member(fixture, "address");
    const auto address = addressValue ? wholeIn(*addressValue, 1, 512) : std::nullopt;
    if (count == counts.end() || !address) continue;
    const auto first = static_cast<std::size_t>(*address) - 1;
    for (std::size_t slot = first; slot < first + count->second && slot < 512; ++slot) {
      if (slots[slot] < 0) slots[slot] = static_cast<int>(i);
    }
  }
  return slots;
}

std::string checkPatch(const json::Value& show, const json::Value& universe, const json::Value& address,
                       std::int64_t count, std::string_view leaveOut) {
  if (!hasUniverse(show, universe)) return kNoUniverse;
  const auto start = wholeIn(address, 1, 512);
  if (!start || *start + count - 1 > 512) return kOutOfRange;
  const Occupancy slots = universeOccupancy(show, universe, leaveOut);
  const json::Array& fixtures = listOf(show, "fixtures");
  for (std::int64_t a = *start; a < *start + count; ++a) {
    const int holder = slots[static_cast<std::size_t>(a - 1)];
    if (holder >= 0) return "Those addresses overlap " + fixtureName(fixtures, holder) + ".";
  }
  return {};
}

std::optional<int> findFreeAddress(const json::Value& show, const json::Value& universe, std::int64_t count,
                                   std::string_view leaveOut) {
  if (count < 1 || count > 512) return std::nullopt;
  const Occupancy slots = universeOccupancy(show, universe, leaveOut);
  std::int64_t run = 0;
  for (int address = 1; address <= 512; ++address) {
    run = slots[static_cast<std::size_t>(address - 1)] >= 0 ? 0 : run + 1;
    if (run == count) return address - static_cast<int>(count) + 1;
  }
  return std::nullopt;
}

json::Value moveFixture(json::Value show, std::string_view fixtureId, const json::Value& universe,
                        const json::Value& address) {
  const json::Array& fixtures = listOf(show, "fixtures");
  const auto index = indexById(fixtures, fixtureId);
  if (!index) fail(kNoFixture);
  const auto counts = channelCounts(show);
  const auto profileId = stringField(fixtures[*index], "profileId");
  const auto count = profileId ? counts.find(*profileId) : counts.end();
  const std::int64_t channels = count == counts.end() ? 0 : static_cast<std::int64_t>(count->second);
  if (std::string problem = checkPatch(show, universe, address, channels, fixtureId); !problem.empty()) {
    fail(problem);
  }
  json::Object& fixture = show.get_object()["fixtures"].get_array()[*index].get_object();
  fixture["universe"] = universe;
  fixture["address"] = address;
  return show;
}

std::string newFixtureName(std::string_view baseName, std::string_view profileName, std::int64_t quantity,
                           std::int64_t k) {
  std::string_view base = text::jsTrim(baseName);
  if (base.empty()) base = profileName;
  if (quantity == 1) return std::string(base);
  const std::string number = std::to_string(k + 1);
  const std::size_t limit = 64 - number.size() - 1;
  // Collapse white-space runs and cut at `limit` UTF-16 units without splitting a surrogate pair.
  std::string cut;
  std::size_t units = 0;
  char32_t last = 0;
  bool pendingSpace = false;
  for (std::size_t pos = 0; pos < base.size();) {
    const std::size_t before = pos;
    const char32_t c = text::decodeUtf8(base, pos);
    if (text::isJsWhiteSpace(c)) {
      pendingSpace = true;
      continue;
    }
    if (pendingSpace) {
      pendingSpace = false;
      if (units + 1 > limit) break;
      cut.push_back(' ');
      units += 1;
      last = ' ';
    }
    const std::size_t width = c >= 0x10000 ? 2 : 1;
    if (units + width > limit) break;
    cut.append(base.substr(before, pos - before));
    units += width;
    last = c;
  }
  if (last >= 0xD800 && last <= 0xDBFF) {
    // A lone leading surrogate (kept from the input as its three-byte form) would dangle at the cut.
    cut.resize(cut.size() - 3);
  }
  const std::string_view trimmed = text::jsTrim(cut);
  const std::size_t end =
      trimmed.empty() ? 0 : static_cast<std::size_t>(trimmed.data() - cut.data()) + trimmed.size();
  cut.resize(end);
  return cut + " " + number;
}

json::Value addFixtures(json::Value show, const NewFixtures& request, const IdMaker& newId) {
  const auto quantity = wholeIn(request.quantity, 1, 24);
  if (!quantity) fail("Enter a quantity from 1 to 24.");
  const std::int64_t channels = static_cast<std::int64_t>(profileChannels(request.profile).size());
  const std::int64_t total = channels * *quantity;
  json::Value start;
  if (request.address) {
    start = *request.address;
  } else {
    const auto found = findFreeAddress(show, request.universe, total);
    if (!found) fail("No contiguous space for these fixtures.");
    start = *found;
  }
  if (std::string problem = checkPatch(show, request.universe, start, total); !problem.empty()) fail(problem);
  if (listOf(show, "fixtures").size() + static_cast<std::size_t>(*quantity) > kMaxFixtures) {
    fail("The fixture limit is " + std::to_string(kMaxFixtures) + ".");
  }
  const auto first = static_cast<std::int64_t>(json::toNumber(start));
  const std::string profileId(textField(request.profile, "id"));
  const std::string_view profileName = textField(request.profile, "name");
  json::Array& fixtures = editableList(show.get_object(), "fixtures");
  std::vector<std::string> added;
  for (std::int64_t k = 0; k < *quantity; ++k) {
    json::Object fixture;
    fixture["id"] = newId("fixture");
    fixture["name"] = newFixtureName(request.baseName, profileName, *quantity, k);
    fixture["profileId"] = profileId;
    fixture["universe"] = request.universe;
    fixture["address"] = first + k * channels;
    if (request.icon) fixture["icon"] = *request.icon;
    if (request.bodyFt) fixture["bodyFt"] = *request.bodyFt;
    added.emplace_back(json::stringOf(fixture["id"]).value_or(""));
    fixtures.emplace_back(std::move(fixture));
  }
  // Existing cues leave the new fixtures alone until someone programs them.
  forEachCue(show, [&](json::Value& cue) {
    json::Array& released = editableList(cue.get_object(), "released");
    for (const std::string& id : added) released.emplace_back(id);
  });
  return show;
}

json::Value removeFixture(json::Value show, std::string_view fixtureId) {
  const json::Array& current = listOf(show, "fixtures");
  const auto index = indexById(current, fixtureId);
  if (!index) fail(kNoFixture);
  json::Object& document = show.get_object();
  json::Array& fixtures = document["fixtures"].get_array();
  fixtures.erase(fixtures.begin() + static_cast<std::ptrdiff_t>(*index));
  if (auto map = document.find("sanctuaryMap"); map != document.end() && map->value().is_object()) {
    eraseMember(map->value().get_object(), "fixtures", fixtureId);
  }
  if (auto layout = document.find("fixtureLayout"); layout != document.end() && layout->value().is_array()) {
    layout->value() = removeFromLayout(layout->value().get_array(), {std::string(fixtureId)});
  }
  forEachCue(show, [&](json::Value& cue) {
    json::Object& fields = cue.get_object();
    eraseMember(fields, "values", fixtureId);
    eraseMember(fields, "channelTransitions", fixtureId);
    if (auto released = fields.find("released"); released != fields.end() && released->value().is_array()) {
      json::Array& list = released->value().get_array();
      list.erase(std::remove_if(list.begin(), list.end(),
                                [&](const json::Value& id) { return json::stringOf(id) == fixtureId; }),
                 list.end());
    }
    auto timeline = fields.find("timeline");
    if (timeline == fields.end() || !timeline->value().is_object()) return;
    auto tracks = timeline->value().get_object().find("tracks");
    if (tracks == timeline->value().get_object().end() || !tracks->value().is_array()) return;
    json::Array& list = tracks->value().get_array();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const json::Value& track) {
                                return track.is_object() && stringField(track, "fixture") == fixtureId;
                              }),
               list.end());
  });
  return show;
}

std::int64_t nextUniverseNumber(const json::Value& show) {
  std::unordered_set<double> used;
  for (const json::Value& universe : listOf(show, "universes")) {
    if (const auto id = numberOf(universe.is_object() ? json::member(universe, "id") : nullptr))
      used.insert(*id);
  }
  std::int64_t number = 1;
  while (used.contains(static_cast<double>(number))) ++number;
  return number;
}

namespace {

void sortUniverses(json::Array& universes) {
  std::stable_sort(universes.begin(), universes.end(), [](const json::Value& a, const json::Value& b) {
    return numberOf(json::member(a, "id")).value_or(0) < numberOf(json::member(b, "id")).value_or(0);
  });
}

std::optional<std::size_t> universeIndex(const json::Value& show, const json::Value& number) {
  if (!json::isFinite(number)) return std::nullopt;
  const json::Array& universes = listOf(show, "universes");
  for (std::size_t i = 0; i < universes.size(); ++i) {
    if (universes[i].is_object() && numberOf(json::member(universes[i], "id")) == json::toNumber(number))
      return i;
  }
  return std::nullopt;
}

}  // namespace

json::Value addUniverse(json::Value show, const json::Value& number, const json::Value& name) {
  if (!show.is_object()) fail(kInvalidUniverse);
  const json::Value id = number.is_null() ? json::Value(nextUniverseNumber(show)) : number;
  if (!json::isWholeIn(id, 1, 32768) || !isText(name)) fail(kInvalidUniverse);
  if (universeIndex(show, id)) fail(duplicateMessage("universe number"));
  json::Array& universes = editableList(show.get_object(), "universes");
  if (universes.size() >= kMaxUniverses) fail("A show can have up to 32 universes.");
  json::Object universe;
  universe["id"] = id;
  universe["name"] = name;
  universes.emplace_back(std::move(universe));
  sortUniverses(universes);
  return show;
}

json::Value renameUniverse(json::Value show, const json::Value& number, const json::Value& name) {
  const auto index = universeIndex(show, number);
  if (!index) fail(kNoUniverse);
  if (!isText(name)) fail(kInvalidUniverse);
  json::Array& universes = show.get_object()["universes"].get_array();
  universes[*index].get_object()["name"] = name;
  sortUniverses(universes);
  return show;
}

bool canRemoveUniverse(const json::Value& show, const json::Value& number) {
  if (!universeIndex(show, number) || listOf(show, "universes").size() < 2) return false;
  for (const json::Value& fixture : listOf(show, "fixtures")) {
    if (fixture.is_object() && numberOf(json::member(fixture, "universe")) == json::toNumber(number))
      return false;
  }
  return true;
}

json::Value removeUniverse(json::Value show, const json::Value& number) {
  const auto index = universeIndex(show, number);
  if (!index) fail(kNoUniverse);
  if (listOf(show, "universes").size() < 2) fail("A show needs at least one universe.");
  if (!canRemoveUniverse(show, number)) fail("Move or remove the fixtures in this universe first.");
  const double id = json::toNumber(number);
  json::Object& document = show.get_object();
  json::Array& universes = document["universes"].get_array();
  universes.erase(universes.begin() + static_cast<std::ptrdiff_t>(*index));
  if (auto outputs = document.find("outputs"); outputs != document.end() && outputs->value().is_array()) {
    json::Array& routes = outputs->value().get_array();
    routes.erase(std::remove_if(routes.begin(), routes.end(),
                                [&](const json::Value& route) {
                                  return route.is_object() && numberOf(json::member(route, "universe")) == id;
                                }),
                 routes.end());
  }
  if (auto usb = document.find("usbOutput"); usb != document.end() && usb->value().is_object() &&
                                             numberOf(json::member(usb->value(), "universe")) == id) {
    document.stable_erase(usb);
  }
  return show;
}

json::Array effectiveLayout(const json::Value& show) {
  json::Array layout;
  if (const json::Value* stored = show.is_object() ? json::member(show, "fixtureLayout") : nullptr;
      stored && stored->is_array()) {
    layout = stored->get_array();
  }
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
  for (const json::Value& fixture : listOf(show, "fixtures")) {
    if (!fixture.is_object()) continue;
    const auto id = stringField(fixture, "id");
    if (!id || mentioned.contains(*id)) continue;
    mentioned.insert(*id);
    loose.push_back({numberOf(json::member(fixture, "universe")).value_or(0),
                     numberOf(json::member(fixture, "address")).value_or(0), *id});
  }
  std::stable_sort(loose.begin(), loose.end(), [](const Loose& a, const Loose& b) {
    return a.universe != b.universe ? a.universe < b.universe : a.address < b.address;
  });
  json::Array result = layout;
  for (const Loose& entry : loose) result.emplace_back(json::String(entry.id));
  return result;
}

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
    if (!members) {
      result.push_back(entry);
      continue;
    }
    json::Array kept;
    for (const json::Value& member : *members) {
      if (!isRemoved(member)) kept.push_back(member);
    }
    if (kept.size() >= 2) {
      json::Value group = entry;
      group.get_object()["members"] = std::move(kept);
      result.push_back(std::move(group));
    } else if (kept.size() == 1) {
      result.push_back(kept[0]);
    }
  }
  return result;
}

json::Value groupFixtures(json::Value show, const std::vector<std::string>& ids, const json::Value& name,
                          std::string groupId, const IdMaker& newId) {
  const auto nameText = json::stringOf(name);
  if (!nameText || text::jsTrim(*nameText).empty()) fail(kNoGroupName);
  if (ids.size() < 2 || ids.size() > 512) fail(kBadGroup);
  for (const std::string& id : ids) {
    if (!hasFixture(show, id)) fail(kNoFixture);
  }
  const json::Array layout = effectiveLayout(show);
  const std::size_t position = locate(layout, ids.front())->entry;
  json::Array before(layout.begin(), layout.begin() + static_cast<std::ptrdiff_t>(position));
  json::Array after(layout.begin() + static_cast<std::ptrdiff_t>(position), layout.end());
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
    return groupFixtures(std::move(show), {std::string(target), std::string(moving)}, groupName,
                         std::move(groupId), newId);
  }
  const auto movingAt = locate(layout, moving);
  if (targetAt->member && movingAt && movingAt->member && movingAt->entry == targetAt->entry) {
    if (position == "group") return show;
    json::Array& members = layout[targetAt->entry].get_object()["members"].get_array();
    members.erase(members.begin() + static_cast<std::ptrdiff_t>(*movingAt->member));
    const auto at = *locate(layout, target)->member + (position == "after" ? 1 : 0);
    members.insert(members.begin() + static_cast<std::ptrdiff_t>(at), json::String(moving));
    storeLayout(show, std::move(layout));
    return show;
  }
  layout = removeFromLayout(layout, {std::string(moving)});
  const Location place = *locate(layout, target);
  if (place.member) {
    json::Array& members = layout[place.entry].get_object()["members"].get_array();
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
