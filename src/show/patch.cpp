#include "show/patch.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "common/text.hpp"
#include "show/fixture_layout.hpp"
#include "show/profiles.hpp"
#include "show/value_rules.hpp"

namespace pellora::show {

namespace {

constexpr const char* kNoFixture = "That fixture is no longer patched.";
constexpr const char* kNoUniverse = "Choose a universe.";
constexpr const char* kOutOfRange = "This fixture must fit within addresses 1–512.";

constexpr std::size_t kMaxFixtures = 512;

std::optional<std::size_t> indexById(const json::Array& list, std::string_view id) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].is_object() && stringField(list[i], "id") == id) return i;
  }
  return std::nullopt;
}

bool hasUniverse(const json::Value& show, const json::Value& universe) {
  if (!json::isFinite(universe)) return false;
  const double number = json::toNumber(universe);
  for (const json::Value& entry : json::listField(show, "universes")) {
    if (entry.is_object() && json::finiteNumber(json::member(entry, "id")) == number) return true;
  }
  return false;
}

// Channel count of every profile by id, first entry winning.
std::unordered_map<std::string_view, std::size_t> channelCounts(const json::Value& show) {
  std::unordered_map<std::string_view, std::size_t> counts;
  for (const json::Value& profile : json::listField(show, "profiles")) {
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

void validateFixtures(const json::Value& show) {
  const auto counts = channelCounts(show);
  std::unordered_set<double> universes;
  for (const json::Value& universe : json::listField(show, "universes")) {
    if (const auto id = json::finiteNumber(universe.is_object() ? json::member(universe, "id") : nullptr))
      universes.insert(*id);
  }
  std::unordered_map<double, Occupancy> occupancy;
  const json::Array& fixtures = json::listField(show, "fixtures");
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
    const auto universe = json::finiteNumber(json::member(fixture, "universe"));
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
  const json::Array& fixtures = json::listField(show, "fixtures");
  for (std::size_t i = 0; i < fixtures.size(); ++i) {
    const json::Value& fixture = fixtures[i];
    if (!fixture.is_object() || json::finiteNumber(json::member(fixture, "universe")) != number) continue;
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
  const json::Array& fixtures = json::listField(show, "fixtures");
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
  const json::Array& fixtures = json::listField(show, "fixtures");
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
  if (json::listField(show, "fixtures").size() + static_cast<std::size_t>(*quantity) > kMaxFixtures) {
    fail("The fixture limit is " + std::to_string(kMaxFixtures) + ".");
  }
  const auto first = static_cast<std::int64_t>(json::toNumber(start));
  const std::string profileId(textField(request.profile, "id"));
  const std::string_view profileName = textField(request.profile, "name");
  json::Array& fixtures = json::editableList(show.get_object(), "fixtures");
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
    json::Array& released = json::editableList(cue.get_object(), "released");
    for (const std::string& id : added) released.emplace_back(id);
  });
  return show;
}

json::Value removeFixture(json::Value show, std::string_view fixtureId) {
  const json::Array& current = json::listField(show, "fixtures");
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

}  // namespace pellora::show
