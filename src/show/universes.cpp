/*
 * Checks and edits the "universes" list of a show document. Each edit works on its own by-value
 * show and returns it, and reports a refusal by throwing through fail. Rename and remove find
 * their entry with universeIndex, while add uses the same lookup to refuse a number already taken.
 * Add and rename sort the list by number before returning. Removal also clears the output settings
 * that name the removed universe.
 */
#include "show/universes.hpp"

#include <algorithm>
#include <unordered_set>

#include "show/value_rules.hpp"

namespace pellora::show {

namespace {

constexpr const char* kNoUniverse = "Choose a universe.";
constexpr const char* kInvalidUniverse = "Invalid universe.";
constexpr std::size_t kMaxUniverses = 32;

}  // namespace

void validateUniverses(const json::Value& show) {
  std::unordered_set<double> seen;
  const json::Array& universes = json::listField(show, "universes");
  // This pass must finish before the next one, which dereferences each "id" without a null check.
  // It also means a malformed entry is reported ahead of a duplicate number.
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

// Tries 1, 2, 3 and so on against the numbers in use, so 1, 2 and 4 give 3. Entries without a
// finite id are skipped, because this can run on a show that has not been validated.
std::int64_t nextUniverseNumber(const json::Value& show) {
  std::unordered_set<double> used;
  for (const json::Value& universe : json::listField(show, "universes")) {
    if (const auto id = json::finiteNumber(universe.is_object() ? json::member(universe, "id") : nullptr))
      used.insert(*id);
  }
  std::int64_t number = 1;
  while (used.contains(static_cast<double>(number))) ++number;
  return number;
}

namespace {

void sortUniverses(json::Array& universes) {
  std::stable_sort(universes.begin(), universes.end(), [](const json::Value& a, const json::Value& b) {
    return json::finiteNumber(json::member(a, "id")).value_or(0) <
           json::finiteNumber(json::member(b, "id")).value_or(0);
  });
}

// Position of the universe with this number. A `number` that is not finite, such as null, finds
// nothing, and an entry without a finite id never matches because an empty optional differs from
// every double.
std::optional<std::size_t> universeIndex(const json::Value& show, const json::Value& number) {
  if (!json::isFinite(number)) return std::nullopt;
  const json::Array& universes = json::listField(show, "universes");
  for (std::size_t i = 0; i < universes.size(); ++i) {
    if (universes[i].is_object() &&
        json::finiteNumber(json::member(universes[i], "id")) == json::toNumber(number))
      return i;
  }
  return std::nullopt;
}

}  // namespace

json::Value addUniverse(json::Value show, const json::Value& number, const json::Value& name) {
  if (!show.is_object()) fail(kInvalidUniverse);
  // A number picked here goes through the same range and duplicate checks as one passed in.
  const json::Value id = number.is_null() ? json::Value(nextUniverseNumber(show)) : number;
  if (!json::isWholeIn(id, 1, 32768) || !isText(name)) fail(kInvalidUniverse);
  if (universeIndex(show, id)) fail(duplicateMessage("universe number"));
  json::Array& universes = json::editableList(show.get_object(), "universes");
  // Tested before the append, so a list of 31 can still grow to 32 and a list of 32 is refused.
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
  // The number stays the same, so this moves entries only if the list arrived unsorted. `index`
  // must not be used after it.
  sortUniverses(universes);
  return show;
}

bool canRemoveUniverse(const json::Value& show, const json::Value& number) {
  if (!universeIndex(show, number) || json::listField(show, "universes").size() < 2) return false;
  for (const json::Value& fixture : json::listField(show, "fixtures")) {
    if (fixture.is_object() &&
        json::finiteNumber(json::member(fixture, "universe")) == json::toNumber(number))
      return false;
  }
  return true;
}

json::Value removeUniverse(json::Value show, const json::Value& number) {
  const auto index = universeIndex(show, number);
  if (!index) fail(kNoUniverse);
  if (json::listField(show, "universes").size() < 2) fail("A show needs at least one universe.");
  // The two checks above already gave their own sentences, so only a patched fixture can make this
  // false here.
  if (!canRemoveUniverse(show, number)) fail("Move or remove the fixtures in this universe first.");
  const double id = json::toNumber(number);
  json::Object& document = show.get_object();
  json::Array& universes = document["universes"].get_array();
  universes.erase(universes.begin() + static_cast<std::ptrdiff_t>(*index));
  if (auto outputs = document.find("outputs"); outputs != document.end() && outputs->value().is_array()) {
    json::Array& routes = outputs->value().get_array();
    // Drops every route to this universe, not just the first, and keeps the others in order.
    routes.erase(std::remove_if(routes.begin(), routes.end(),
                                [&](const json::Value& route) {
                                  return route.is_object() &&
                                         json::finiteNumber(json::member(route, "universe")) == id;
                                }),
                 routes.end());
  }
  if (auto usb = document.find("usbOutput");
      usb != document.end() && usb->value().is_object() &&
      json::finiteNumber(json::member(usb->value(), "universe")) == id) {
    // stable_erase keeps the remaining keys of the document in their order.
    document.stable_erase(usb);
  }
  return show;
}

}  // namespace pellora::show
