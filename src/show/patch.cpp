/*
 * Checks the fixtures of a show against the DMX addresses they occupy, and moves, adds or removes
 * fixtures. Channel counts come from the profiles, and an occupancy table built from them shows
 * who holds which address. The edits take the show by value, run their checks before changing that
 * copy, and return it, so a refusal leaves nothing half done. Both moving and adding go through
 * checkPatch, while validateFixtures applies the same range and overlap rules to a whole list.
 * Adding and removing also update the cues, which refer to fixtures by id.
 */
#include "show/patch.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "common/text.hpp"
#include "show/fixture_layout.hpp"
#include "show/occupancy.hpp"
#include "show/profiles.hpp"
#include "show/scenes.hpp"
#include "show/value_rules.hpp"

namespace pellora::show {

namespace {

constexpr const char* kNoFixture = "That fixture is no longer patched.";
constexpr const char* kNoUniverse = "Choose a universe.";
constexpr const char* kOutOfRange = "This fixture must fit within addresses 1–512.";

// Counts fixtures over the whole show. It equals the number of slots in a universe but is a
// separate limit.
constexpr std::size_t kMaxFixtures = 512;
constexpr auto kLastAddress = static_cast<std::int64_t>(kUniverseSize);

// Entries that are not objects are skipped but still counted, so the result indexes the list as it
// stands. With a repeated id the first one is found.
std::optional<std::size_t> indexById(const json::Array& list, std::string_view id) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].is_object() && stringField(list[i], "id") == id) return i;
  }
  return std::nullopt;
}

bool hasUniverse(const json::Value& show, const json::Value& universe) {
  // Must come first, so that toNumber below sees only a finite number.
  if (!json::isFinite(universe)) return false;
  const double number = json::toNumber(universe);
  for (const json::Value& entry : json::listField(show, "universes")) {
    if (entry.is_object() && json::finiteNumber(json::member(entry, "id")) == number) return true;
  }
  return false;
}

// Channel count of every profile by id, first entry winning.
std::unordered_map<std::string_view, std::size_t> channelCounts(const json::Value& show) {
  // The keys are views that do not own their text, so the map is only good while the profiles it
  // was built from are unchanged.
  std::unordered_map<std::string_view, std::size_t> counts;
  for (const json::Value& profile : json::listField(show, "profiles")) {
    if (!profile.is_object()) continue;
    if (const auto id = stringField(profile, "id")) counts.try_emplace(*id, profileChannels(profile).size());
  }
  return counts;
}

// The fixture's channel count by its profile, or nullopt when the show has no such profile.
std::optional<std::size_t> channelCountOf(const std::unordered_map<std::string_view, std::size_t>& counts,
                                          const json::Value& fixture) {
  // A missing `profileId` and an id that no profile has both end at `counts.end()`, so callers see
  // one case: no count.
  const auto profileId = stringField(fixture, "profileId");
  const auto count = profileId ? counts.find(*profileId) : counts.end();
  return count == counts.end() ? std::nullopt : std::optional<std::size_t>(count->second);
}

bool isBodySize(const json::Value& body) {
  // An empty object is refused: a fixture of unknown size has no `bodyFt` at all. Some dimensions
  // may be left out, so a body with only a length of 2 passes.
  if (!body.is_object() || body.get_object().empty()) return false;
  for (const auto& entry : body.get_object()) {
    const std::string_view key = entry.key();
    if (key != "length" && key != "depth" && key != "height") return false;
    if (!json::isFinite(entry.value())) return false;
    const double size = json::toNumber(entry.value());
    // Zero is refused and 1,000,000 is still accepted.
    if (!(size > 0 && size <= 1000000)) return false;
  }
  return true;
}

// `index` must be a holder found in slots built from this same list, and not the -1 that means
// free.
std::string fixtureName(const json::Array& fixtures, int index) {
  return std::string(textField(fixtures[static_cast<std::size_t>(index)], "name"));
}

// Boost's plain erase moves the last member into the gap; the browser's delete keeps the others in
// their order, and so must the console, or the two print the same show differently.
void eraseMember(json::Object& object, std::string_view container, std::string_view key) {
  // A container that is absent or not an object is left alone, so callers need not check for it.
  auto found = object.find(container);
  if (found != object.end() && found->value().is_object()) found->value().get_object().stable_erase(key);
}

}  // namespace

// Fixtures are checked in list order and the first broken rule ends the check. Ids are compared
// only after every fixture has passed, so an overlap is reported ahead of a duplicate id.
void validateFixtures(const json::Value& show) {
  const auto counts = channelCounts(show);
  std::unordered_set<double> universes;
  for (const json::Value& universe : json::listField(show, "universes")) {
    if (const auto id = json::finiteNumber(json::member(universe, "id"))) universes.insert(*id);
  }
  PatchSlots slots;  // filled as the fixtures pass
  const json::Array& fixtures = json::listField(show, "fixtures");
  for (std::size_t i = 0; i < fixtures.size(); ++i) {
    const json::Value& fixture = fixtures[i];
    // 1-3. Name and ID, body size, icon.
    const json::Value* id = json::member(fixture, "id");
    if (!id || !isKey(*id) || !isTextField(fixture, "name")) fail("A fixture is missing a name or ID.");
    const std::string name(textField(fixture, "name"));
    if (const json::Value* body = json::member(fixture, "bodyFt"); body && !isBodySize(*body)) {
      fail("Enter positive fixture dimensions in feet, or leave unknown dimensions blank.");
    }
    if (const json::Value* icon = json::member(fixture, "icon")) {
      const auto text = json::stringOf(*icon);
      if (!text || !isProfileType(*text)) fail("Invalid fixture icon.");
    }
    // Profile and universe.
    const auto count = channelCountOf(counts, fixture);
    const auto universe = json::finiteNumber(json::member(fixture, "universe"));
    // `fail` throws, which is why the code after it can dereference `count` and `universe` without
    // another test.
    if (!count || !universe || !universes.contains(*universe))
      fail(name + " needs a valid profile and universe.");
    // Inside the universe.
    const json::Value* address = json::member(fixture, "address");
    const auto channels = static_cast<std::int64_t>(*count);
    // The range has to be settled before the overlap test, because firstHolder reads each address
    // without checking it.
    const auto start = address ? placementStart(*address, channels) : std::nullopt;
    if (!start) fail(name + " overflows its universe.");
    // Apart from every earlier fixture of the list.
    UniverseSlots& taken = slots.universe(*universe);
    // Only earlier fixtures are in the slots, so the later one is named first: with A on 1 to 10
    // and B starting at 5, the message is "B overlaps A."
    if (const int other = taken.firstHolder(*start, channels); other >= 0) {
      fail(name + " overlaps " + fixtureName(fixtures, other) + ".");
    }
    taken.place(*start, channels, static_cast<int>(i));
  }
  std::unordered_set<std::string_view> ids;
  for (const json::Value& fixture : fixtures) {
    if (!ids.insert(textField(fixture, "id")).second) fail(duplicateMessage("fixture ID"));
  }
}

// An address of 10 with a 4-channel profile gives 13. The result is not limited to the universe,
// so it can exceed 512.
std::optional<std::int64_t> fixtureLastAddress(const json::Value& fixture, const json::Value& profile) {
  const json::Value* address = json::member(fixture, "address");
  if (!address || !json::isWhole(*address)) return std::nullopt;
  return static_cast<std::int64_t>(json::toNumber(*address)) +
         static_cast<std::int64_t>(profileChannels(profile).size()) - 1;
}

UniverseSlots universeOccupancy(const json::Value& show, const json::Value& universe,
                                std::string_view leaveOut) {
  // A universe that is not a finite number gives slots that are all free. That does not make it
  // valid: checkPatch tests the universe separately.
  if (!json::isFinite(universe)) return {};
  const double number = json::toNumber(universe);
  const auto counts = channelCounts(show);
  PatchSlots slots(
      json::listField(show, "fixtures"),
      [&](const json::Value& fixture) { return channelCountOf(counts, fixture); },
      [&](const json::Value& fixture) {
        // An empty `leaveOut` leaves nobody out. Naming a fixture frees its own addresses, so that
        // it does not block its own move.
        return json::finiteNumber(json::member(fixture, "universe")) == number &&
               (leaveOut.empty() || stringField(fixture, "id") != leaveOut);
      });
  return slots.universe(number);
}

// Returns the sentence for the first problem, or an empty string when the patch is possible. The
// universe comes first, then the range, then the overlap, which relies on the range being inside
// the universe.
std::string checkPatch(const json::Value& show, const json::Value& universe, const json::Value& address,
                       std::int64_t count, std::string_view leaveOut) {
  if (!hasUniverse(show, universe)) return kNoUniverse;
  const auto start = placementStart(address, count);
  if (!start) return kOutOfRange;
  const int holder = universeOccupancy(show, universe, leaveOut).firstHolder(*start, count);
  if (holder >= 0)
    return "Those addresses overlap " + fixtureName(json::listField(show, "fixtures"), holder) + ".";
  return {};
}

std::optional<int> findFreeAddress(const json::Value& show, const json::Value& universe, std::int64_t count,
                                   std::string_view leaveOut) {
  // firstFit needs a count of at least 1, and more than 512 channels cannot fit in one universe.
  if (count < 1 || count > kLastAddress) return std::nullopt;
  const auto address = universeOccupancy(show, universe, leaveOut).firstFit(count);
  return address ? std::optional<int>(static_cast<int>(*address)) : std::nullopt;
}

json::Value moveFixture(json::Value show, std::string_view fixtureId, const json::Value& universe,
                        const json::Value& address) {
  const json::Array& fixtures = json::listField(show, "fixtures");
  const auto index = indexById(fixtures, fixtureId);
  if (!index) fail(kNoFixture);
  // A fixture whose profile is unknown counts as 0 channels, so just the universe and the start
  // address are tested for it.
  const auto channels =
      static_cast<std::int64_t>(channelCountOf(channelCounts(show), fixtures[*index]).value_or(0));
  // Passing `fixtureId` lets the new range cover the fixture's old one: 10 channels can move from
  // address 1 to 3.
  if (std::string problem = checkPatch(show, universe, address, channels, fixtureId); !problem.empty()) {
    fail(problem);
  }
  // The index is still right because nothing in `show` has changed since it was found, and finding
  // it means the `fixtures` list exists.
  json::Object& fixture = show.get_object()["fixtures"].get_array()[*index].get_object();
  fixture["universe"] = universe;
  fixture["address"] = address;
  return show;
}

// `k` counts from 0 and the printed number from 1. A batch of three named "Par" gives "Par 1",
// "Par 2" and "Par 3".
std::string newFixtureName(std::string_view baseName, std::string_view profileName, std::int64_t quantity,
                           std::int64_t k) {
  std::string_view base = text::jsTrim(baseName);
  if (base.empty()) base = profileName;
  // A single fixture keeps its trimmed name as it is: no number, no collapsed white space and no
  // cut.
  if (quantity == 1) return std::string(base);
  const std::string number = std::to_string(k + 1);
  // Leaves room for the space and the number within 64 units: for "12" the limit is 64 - 2 - 1 =
  // 61.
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
      // The space is written only once another character follows, so a run of any length becomes
      // one space and a trailing run adds nothing.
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
    // A code point from 0x10000 up takes two UTF-16 units. With 60 of 61 units used it no longer
    // fits and is left out whole.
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
  // A space may have been written just before a character that did not fit, so the end is trimmed
  // again to avoid two spaces before the number.
  const std::string_view trimmed = text::jsTrim(cut);
  // `trimmed` views `cut`, so its end is worked out as an offset into `cut`. An empty result uses
  // 0 and does not rely on its data pointer.
  const std::size_t end =
      trimmed.empty() ? 0 : static_cast<std::size_t>(trimmed.data() - cut.data()) + trimmed.size();
  cut.resize(end);
  return cut + " " + number;
}

json::Value addFixtures(json::Value show, const NewFixtures& request, const IdMaker& newId) {
  const auto quantity = wholeIn(request.quantity, 1, 24);
  if (!quantity) fail("Enter a quantity from 1 to 24.");
  const std::int64_t channels = static_cast<std::int64_t>(profileChannels(request.profile).size());
  // The batch is placed as one unbroken block: three 10-channel fixtures from address 21 start at
  // 21, 31 and 41 and end at 50.
  const std::int64_t total = channels * *quantity;
  json::Value start;
  if (request.address) {
    start = *request.address;
  } else {
    // The search does not check that the show has the universe. It can succeed for an unknown one,
    // which checkPatch below then refuses.
    const auto found = findFreeAddress(show, request.universe, total);
    if (!found) fail("No contiguous space for these fixtures.");
    start = *found;
  }
  if (std::string problem = checkPatch(show, request.universe, start, total); !problem.empty()) fail(problem);
  // Compares the size after adding: with 510 fixtures, two more are accepted and three are
  // refused.
  if (json::listField(show, "fixtures").size() + static_cast<std::size_t>(*quantity) > kMaxFixtures) {
    fail("The fixture limit is " + std::to_string(kMaxFixtures) + ".");
  }
  // checkPatch has accepted `start` as a whole number from 1 to 512, so the cast loses nothing.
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
    // Left out altogether when not given, because validateFixtures checks these fields whenever
    // they are present.
    if (request.icon) fixture["icon"] = *request.icon;
    if (request.bodyFt) fixture["bodyFt"] = *request.bodyFt;
    // The id is copied before `fixture` is moved into the list, since the cues below need it.
    added.emplace_back(json::stringOf(fixture["id"]).value_or(""));
    fixtures.emplace_back(std::move(fixture));
  }
  // Existing cues leave the new fixtures alone until someone programs them.
  forEachCue(show, [&](json::Object& cue) {
    json::Array& released = json::editableList(cue, "released");
    for (const std::string& id : added) released.emplace_back(id);
  });
  return show;
}

// Removes the fixture together with its map placement, its layout entry and its traces in the
// cues. `fixtureId` is still read after the fixture is erased, so it must not view text inside the
// show that is passed in.
json::Value removeFixture(json::Value show, std::string_view fixtureId) {
  const json::Array& current = json::listField(show, "fixtures");
  const auto index = indexById(current, fixtureId);
  if (!index) fail(kNoFixture);
  json::Object& document = show.get_object();
  json::Array& fixtures = document["fixtures"].get_array();
  // Later fixtures move down by one, so `index` and any slots built earlier no longer match the
  // list.
  fixtures.erase(fixtures.begin() + static_cast<std::ptrdiff_t>(*index));
  if (auto map = document.find("sanctuaryMap"); map != document.end() && map->value().is_object()) {
    eraseMember(map->value().get_object(), "fixtures", fixtureId);
  }
  if (auto layout = document.find("fixtureLayout"); layout != document.end() && layout->value().is_array()) {
    layout->value() = removeFromLayout(layout->value().get_array(), {std::string(fixtureId)});
  }
  forEachCue(show, [&](json::Object& fields) {
    eraseMember(fields, "values", fixtureId);
    eraseMember(fields, "channelTransitions", fixtureId);
    if (auto released = fields.find("released"); released != fields.end() && released->value().is_array()) {
      json::Array& list = released->value().get_array();
      list.erase(std::remove_if(list.begin(), list.end(),
                                [&](const json::Value& id) { return json::stringOf(id) == fixtureId; }),
                 list.end());
    }
    // The returns below leave only the current cue's callback. The timeline therefore comes last;
    // a step placed after it would be skipped for cues without tracks.
    auto timeline = fields.find("timeline");
    if (timeline == fields.end() || !timeline->value().is_object()) return;
    auto tracks = timeline->value().get_object().find("tracks");
    if (tracks == timeline->value().get_object().end() || !tracks->value().is_array()) return;
    json::Array& list = tracks->value().get_array();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const json::Value& track) {
                                // A track names its fixture in its `fixture` field, and the whole
                                // track goes. Entries that are not objects stay.
                                return track.is_object() && stringField(track, "fixture") == fixtureId;
                              }),
               list.end());
  });
  return show;
}

}  // namespace pellora::show
