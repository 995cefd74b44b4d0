/*
 * Validates a whole show document and wraps or unwraps it as a backup. validateShow runs fourteen
 * checks in a fixed order and stops at the first that throws; later checks read some members
 * without testing them again because earlier ones have settled their shape. createShowBackup adds
 * a timestamp and the live order to a show, and readShowBackup takes either such a backup or a
 * bare show, sending both through validateShow.
 */
#include "show/show_document.hpp"

#include <array>
#include <cstdio>
#include <unordered_set>

#include "show/live_order.hpp"
#include "show/map_validate.hpp"
#include "show/patch.hpp"
#include "show/pixel_controllers.hpp"
#include "show/pixel_effects.hpp"
#include "show/scenes.hpp"
#include "show/show_index.hpp"
#include "show/value_rules.hpp"

namespace pellora::show {

namespace {

constexpr std::array<std::string_view, 6> kDefaultColorPresets = {"#FFFFFF", "#FF9C54", "#AD7CFF",
                                                                  "#4C89FF", "#5DDFBA", "#FF0000"};

constexpr std::array<Label, 3> kAccessModes = {{
    {"always", "At all times"},
    {"signed_in", "Only while a user is signed in"},
    {"unlocked", "Only while the booth is unlocked"},
}};

bool isAccessMode(std::string_view mode) {
  for (const Label& entry : kAccessModes) {
    if (entry.id == mode) return true;
  }
  return false;
}

// The value must be a JSON number, so a version given as the text "1" does not match.
bool isNumberEqualTo(const json::Value* value, double expected) {
  return value && json::isNumber(*value) && json::toNumber(*value) == expected;
}

void validateHeader(const json::Value& show) {
  if (!show.is_object() || !isNumberEqualTo(json::member(show, "version"), 1) ||
      !isTextField(show, "name", 80)) {
    fail("This show file is invalid or unsupported.");
  }
}

void validateColorPresets(const json::Value& show) {
  const json::Value* presets = json::member(show, "colorPresets");
  if (!presets) return;
  // The loop runs just when isList has accepted exactly six entries, so its reads stay inside the
  // array.
  bool valid = isList(*presets, 6, 6);
  for (std::size_t i = 0; valid && i < 6; ++i) valid = isRgbColor(presets->get_array()[i]);
  if (!valid) fail("Choose six RGB colors for the color wheel presets.");
}

void validateSizes(const json::Value& show) {
  // max comes before min, as in isList. A missing list fails like an oversized one, so later
  // checks can count on all six arrays being there; of these, universes alone may not be empty.
  const auto sized = [&](std::string_view key, std::size_t max, std::size_t min = 0) {
    const json::Value* list = json::member(show, key);
    return list && isList(*list, max, min);
  };
  if (!sized("universes", 32, 1) || !sized("profiles", 100) || !sized("fixtures", 512) ||
      !sized("scenes", 100) || !sized("outputs", 32) || !sized("triggers", 100)) {
    fail("Invalid show size or missing show data.");
  }
}

void validateProfiles(const json::Value& show) {
  const json::Array& profiles = listField(show, "profiles");
  // Profiles are checked in full before ids are compared, so a malformed one is reported ahead of
  // a duplicate and the ids are known to be present.
  for (const json::Value& profile : profiles) validateProfile(profile);
  std::unordered_set<std::string_view> ids;
  for (const json::Value& profile : profiles) {
    if (!ids.insert(textField(profile, "id")).second) fail(duplicateMessage("fixture profile"));
  }
}

void validateSanctuaryMap(const json::Value& show) {
  const json::Value* map = json::member(show, "sanctuaryMap");
  if (!map) return;
  std::unordered_set<std::string_view> fixtureIds;
  for (const json::Value& fixture : listField(show, "fixtures")) fixtureIds.insert(textField(fixture, "id"));
  validateMap(*map, fixtureIds, listField(show, "pixelControllers"), listField(show, "fixtures"));
}

void validateScenes(const json::Value& show) {
  // One index serves the whole loop, which spares an indexShow call per scene. In validateShow it
  // is built after profiles and fixtures have passed.
  const ShowIndex index = indexShow(show);
  const json::Array& scenes = listField(show, "scenes");
  for (const json::Value& scene : scenes) validateScene(index, show, scene);
  std::unordered_set<std::string_view> ids;
  for (const json::Value& scene : scenes) {
    if (!ids.insert(textField(scene, "id")).second) fail(duplicateMessage("scene ID"));
  }
}

// Must run after validateUniverses, since each id is dereferenced without a null test. Keys are
// doubles, so 1 and 1.0 in the JSON name the same universe.
std::unordered_set<double> universeNumbers(const json::Value& show) {
  std::unordered_set<double> numbers;
  for (const json::Value& universe : listField(show, "universes"))
    numbers.insert(json::toNumber(*json::member(universe, "id")));
  return numbers;
}

bool namesUniverse(const std::unordered_set<double>& universes, const json::Value* value) {
  return value && json::isNumber(*value) && universes.contains(json::toNumber(*value));
}

void validateOutputs(const json::Value& show, const std::unordered_set<double>& universes) {
  const json::Array& routes = listField(show, "outputs");
  std::unordered_set<std::string> targets;
  for (const json::Value& route : routes) {
    const json::Value* host = route.is_object() ? json::member(route, "host") : nullptr;
    const json::Value* portAddress = route.is_object() ? json::member(route, "portAddress") : nullptr;
    if (!route.is_object() || !namesUniverse(universes, json::member(route, "universe")) || !host ||
        !isIpv4Host(*host) || !portAddress || !json::isWholeIn(*portAddress, 0, 32767)) {
      fail("Use a valid IPv4 target and Art-Net address (0–32767).");
    }
    // The key joins host and address with a slash. Going through a double gives 1 and 1.0 the same
    // text, so the two spellings still collide.
    std::string target(*json::stringOf(*host));
    target += '/';
    target += numberText(json::toNumber(*portAddress));
    if (!targets.insert(std::move(target)).second) {
      fail("Two universes cannot share the same target and Art-Net address.");
    }
  }
  // Runs once the routes have all passed, so universe is present. A universe may have at most one
  // route, and one without a route is accepted.
  std::unordered_set<double> routed;
  for (const json::Value& route : routes) {
    if (!routed.insert(json::toNumber(*json::member(route, "universe"))).second) {
      fail(duplicateMessage("output universe"));
    }
  }
}

void validateUsbOutput(const json::Value& show, const std::unordered_set<double>& universes) {
  const json::Value* usb = json::member(show, "usbOutput");
  // Absent and null both mean no USB output. The chosen universe may also have a network route, as
  // neither check compares the two.
  if (!usb || usb->is_null()) return;
  const json::Value* path = usb->is_object() ? json::member(*usb, "path") : nullptr;
  if (!usb->is_object() || !namesUniverse(universes, json::member(*usb, "universe")) || !path ||
      !isSerialPortPath(*path)) {
    fail("Choose a valid Open DMX USB port and universe.");
  }
}

void validateTriggers(const json::Value& show) {
  std::unordered_set<std::string_view> scenes;
  for (const json::Value& scene : listField(show, "scenes")) scenes.insert(textField(scene, "id"));
  const json::Array& triggers = listField(show, "triggers");
  for (const json::Value& trigger : triggers) {
    const json::Value* key = trigger.is_object() ? json::member(trigger, "key") : nullptr;
    const json::Value* sceneId = trigger.is_object() ? json::member(trigger, "sceneId") : nullptr;
    // is_string comes before get_string, which needs a string. Several triggers may start the same
    // scene; it is the key that must be unique.
    if (!key || !isTriggerKey(*key) || !sceneId || !sceneId->is_string() ||
        !scenes.contains(std::string_view(sceneId->get_string()))) {
      fail("A wall trigger requires a valid button name and scene.");
    }
    if (const json::Value* access = json::member(trigger, "access")) {
      const auto mode = json::stringOf(*access);
      if (!mode || !isAccessMode(*mode)) fail("Choose when the wall trigger can run.");
    }
  }
  std::unordered_set<std::string_view> keys;
  for (const json::Value& trigger : triggers) {
    if (!keys.insert(textField(trigger, "key")).second) fail(duplicateMessage("wall trigger"));
  }
}

}  // namespace

// The order settles which message a show with several mistakes gets, and later steps lean on
// earlier ones: universeNumbers reads ids that validateUniverses has checked, and validateScenes
// indexes checked profiles and fixtures. The returned reference is the argument itself.
const json::Value& validateShow(const json::Value& show) {
  validateHeader(show);                                              // 1
  validatePresets(json::member(show, "pixelEffectPresets"));         // 2
  validateColorPresets(show);                                        // 3
  validateSizes(show);                                               // 4
  validateUniverses(show);                                           // 5
  validateProfiles(show);                                            // 6
  validateFixtures(show);                                            // 7
  validateFixtureLayout(show);                                       // 8
  validatePixelControllers(json::member(show, "pixelControllers"));  // 9
  validateSanctuaryMap(show);                                        // 10
  validateScenes(show);                                              // 11
  const std::unordered_set<double> universes = universeNumbers(show);
  validateOutputs(show, universes);    // 12
  validateUsbOutput(show, universes);  // 13
  validateTriggers(show);              // 14
  return show;
}

// Meets the minimum of validateSizes: one universe, and the other five lists present though empty.
// Leaving out colorPresets makes effectiveColorPresets answer with the defaults.
json::Value emptyShow() {
  json::Object show;
  show["version"] = 1;
  show["name"] = "New Show";
  json::Object stage;
  stage["id"] = 1;
  stage["name"] = "Stage";
  show["universes"] = json::Array{json::Value(std::move(stage))};
  show["profiles"] = json::Array();
  show["fixtures"] = json::Array();
  show["scenes"] = json::Array();
  show["outputs"] = json::Array();
  show["triggers"] = json::Array();
  return show;
}

// validateShow does not apply this limit, so a caller must ask for it separately. The size is that
// of the serialized text, and a show of exactly kMaxShowBytes is within the limit.
bool exceedsShowSizeLimit(const json::Value& show) {
  return json::stringify(show).size() > kMaxShowBytes;
}

std::span<const std::string_view> defaultColorPresets() {
  return kDefaultColorPresets;
}

json::Array effectiveColorPresets(const json::Value& show) {
  // A show's own list is returned as it stands; its length and colors are the business of
  // validateColorPresets. Either way the caller gets a copy.
  if (const json::Array* own = show.is_object() ? arrayField(show, "colorPresets") : nullptr) return *own;
  json::Array defaults;
  for (std::string_view color : kDefaultColorPresets) defaults.emplace_back(json::String(color));
  return defaults;
}

std::span<const Label> triggerAccessModes() {
  return kAccessModes;
}

std::string isoTimestamp(std::chrono::system_clock::time_point moment) {
  using namespace std::chrono;
  // floor rounds down even before the epoch, where a cast would round toward zero: 1 ms before it
  // gives 23:59:59.999 of the previous day, not a negative time. Finer digits are dropped, not
  // rounded.
  const auto ms = floor<milliseconds>(moment);
  const auto day = floor<days>(ms);
  const year_month_day date{day};
  const hh_mm_ss time{ms - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
  return text;
}

json::Value createShowBackup(const json::Value& show, const json::Value* liveLayout,
                             std::chrono::system_clock::time_point savedAt) {
  const json::Value* order =
      liveLayout && liveLayout->is_object() ? json::member(*liveLayout, "order") : nullptr;
  json::Object backup;
  backup["format"] = kBackupFormat;
  backup["version"] = 1;
  backup["savedAt"] = isoTimestamp(savedAt);
  backup["show"] = show;
  // liveOrder is written in both branches because readShowBackup refuses a backup without it. A
  // missing layout, a missing order and an empty order all end in the empty list.
  if (order && order->is_array() && !order->get_array().empty()) {
    backup["liveOrder"] = mergeLiveOrder(sceneIds(show), *order);
  } else {
    backup["liveOrder"] = json::Array();
  }
  return backup;
}

ShowBackup readShowBackup(const json::Value& value) {
  // A value without a format member is taken as a bare show and gets an empty live order.
  // Something that is not an object also goes this way, and validateHeader refuses it.
  if (!value.is_object() || !json::member(value, "format")) {
    validateShow(value);
    return {value, json::Array()};
  }
  if (stringField(value, "format") != kBackupFormat || !isNumberEqualTo(json::member(value, "version"), 1)) {
    fail("Unsupported show backup format.");
  }
  static const json::Value kMissing;
  const json::Value* show = json::member(value, "show");
  // A null value replaces a missing show and validateHeader throws on it, so the dereferences of
  // show below are reached just when it exists.
  validateShow(show ? *show : kMissing);
  const json::Value* liveOrder = json::member(value, "liveOrder");
  if (!liveOrder || !matchesLiveOrder(*show, *liveOrder)) {
    fail("The Live layout in this backup does not match its scenes.");
  }
  return {*show, liveOrder->get_array()};
}

}  // namespace pellora::show
