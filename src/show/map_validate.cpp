/*
 * Refuses a sanctuary map that breaks a structural or geometric rule, using small yes-or-no
 * helpers on single values and `fail` to stop at the first broken rule. validateMap goes from the
 * outer structure to the details and runs validateMapHeights last, because the height rules
 * combine numbers whose types the earlier steps have settled. Placements and components are first
 * judged one at a time; the height pass then sets them against the room and the fixtures' physical
 * sizes. The documents are read but not changed, and the id sets hold views into them, so they
 * must stay alive during the check.
 */
#include "show/map_validate.hpp"

#include <cmath>
#include <string>

#include "show/map_geometry.hpp"
#include "show/pixel_controllers.hpp"
#include "show/value_rules.hpp"

namespace pellora::show {

namespace {

constexpr std::size_t kMaxComponents = 150;
// Also keeps the room's width and depth above zero, which the footprint percentages divide by.
constexpr double kMinFeet = 0.01;
constexpr double kMaxFeet = 1000000;
// Edges and heights computed from percentages may land a hair outside a limit the user set exactly.
constexpr double kTolerance = 0.00000001;

// Both ends count as inside. A missing value fails, so a member tested this way is required unless
// the caller lets nullptr through first. NaN fails as well, because its comparisons are false.
bool isNumberIn(const json::Value* value, double low, double high) {
  if (value == nullptr || !json::isNumber(*value)) return false;
  const double number = json::toNumber(*value);
  return number >= low && number <= high;
}

bool absentOrBool(const json::Value& object, std::string_view key) {
  const json::Value* value = json::member(object, key);
  return value == nullptr || value->is_bool();
}

// JSON such as 1e400 reads as Infinity (as it does in the browser); a stored show would write it back
// as null and then refuse itself on the next read, so every unbounded number must be finite.
bool absentOrFinite(const json::Value& object, std::string_view key) {
  const json::Value* value = json::member(object, key);
  return value == nullptr || json::isFinite(*value);
}

// The whole string must match, including case: "Manual" is not "manual".
bool isOneOf(const json::Value* value, std::initializer_list<std::string_view> words) {
  if (value == nullptr || !value->is_string()) return false;
  const std::string_view text = value->get_string();
  for (const std::string_view word : words) {
    if (text == word) return true;
  }
  return false;
}

// `mount`, `pan` and `tilt` are required; `tiltRange` is optional and sets how far `tilt` may go
// either way.
bool isDirection(const json::Value& direction) {
  if (!direction.is_object()) return false;
  if (!isOneOf(json::member(direction, "mount"), {"side", "hung", "above"})) return false;
  if (!isNumberIn(json::member(direction, "pan"), 0, 260)) return false;
  // Without a `tiltRange`, tilt may run from -120 to 120. A tilt of 100 therefore passes by
  // default but fails once `tiltRange` is 90.
  double range = 120;
  if (const json::Value* tiltRange = json::member(direction, "tiltRange")) {
    if (!json::isNumber(*tiltRange)) return false;
    range = json::toNumber(*tiltRange);
    if (range != 90 && range != 120 && range != 180) return false;
  }
  return isNumberIn(json::member(direction, "tilt"), -range, range);
}

// The four quarter turns are compared exactly, so 360 is refused although it points the same way
// as 0.
bool isSideBearing(const json::Value& value) {
  if (!json::isNumber(value)) return false;
  const double bearing = json::toNumber(value);
  return bearing == 0 || bearing == 90 || bearing == 180 || bearing == 270;
}

// The optional fields are checked first and the required position last, so a placement with
// several faults reports the optional one. `fixtureId` is the placement's key in the map.
void validatePlacement(std::string_view fixtureId, const json::Value& placement,
                       const std::unordered_set<std::string_view>& fixtureIds) {
  // A placement that is not an object has none of the optional fields and fails on its position.
  if (const json::Value* mode = json::member(placement, "targetMode")) {
    const json::Value* target = json::member(placement, "targetFt");
    // A `targetMode` needs a finite `targetFt` beside it. Whether that height fits the room is
    // decided later in validateMapHeights.
    if (!isOneOf(mode, {"manual"}) || target == nullptr || !json::isFinite(*target)) {
      fail("Invalid target height override.");
    }
  }
  if (const json::Value* direction = json::member(placement, "direction");
      direction && !isDirection(*direction)) {
    fail("Choose a mount, pan from 0° to 260°, and tilt within the selected range.");
  }
  if (const json::Value* bearing = json::member(placement, "sideBearing");
      bearing && !isSideBearing(*bearing)) {
    fail("Invalid fixture mounting face.");
  }
  for (const std::string_view travel : {"panTravel", "tiltTravel"}) {
    const json::Value* value = json::member(placement, travel);
    if (value != nullptr && !isNumberIn(value, 0.01, 3600))
      fail("Fixture travel must be between 0.01° and 3600°.");
  }
  if (const json::Value* intensity = json::member(placement, "previewIntensity");
      intensity && !json::isWholeIn(*intensity, 0, 100)) {
    fail("Fixture preview intensity must be a whole percentage from 0 to 100.");
  }
  if (!absentOrBool(placement, "hidden")) fail("Invalid fixture map visibility.");
  if (!absentOrBool(placement, "locked")) fail("Invalid fixture position lock.");

  const json::Value* heightFt = json::member(placement, "heightFt");
  const json::Value* lensAngle = json::member(placement, "lensAngle");
  // `heightFt` must be above 0 even when `elevationFt` takes precedence over it; `elevationFt`
  // itself is left to validateMapHeights. A lens angle of 180 passes and 0 does not.
  const bool beamValid =
      (heightFt == nullptr || (json::isFinite(*heightFt) && json::toNumber(*heightFt) > 0)) &&
      absentOrFinite(placement, "aimX") && absentOrFinite(placement, "aimY") &&
      (lensAngle == nullptr ||
       (json::isNumber(*lensAngle) && json::toNumber(*lensAngle) > 0 && json::toNumber(*lensAngle) <= 180));
  if (!beamValid) fail("Invalid fixture beam placement.");

  // A key that is no fixture of the show fails here with the same message as a bad position. This
  // bounds the centre point; the wall check in validateMapHeights allows for the fixture's size.
  if (!fixtureIds.contains(fixtureId) || !isNumberIn(json::member(placement, "x"), 0, 100) ||
      !isNumberIn(json::member(placement, "y"), 0, 100)) {
    fail("Invalid fixture position on the map.");
  }
}

// The rectangle x ± width/2, y ± height/2 inside 0..100 in both directions.
bool insideRoom(double x, double y, double width, double height) {
  // x and y are the centre: with a width of 20, x = 10 puts the left edge at 0 and passes, while x
  // = 9 puts it at -1 and fails.
  return x - width / 2 >= -kTolerance && x + width / 2 <= 100 + kTolerance && y - height / 2 >= -kTolerance &&
         y + height / 2 <= 100 + kTolerance;
}

// `ids` collects the components accepted so far, so one set must be passed for all components of a
// map.
void validateComponent(const json::Value& component, std::unordered_set<std::string_view>& ids) {
  if (!absentOrBool(component, "locked")) fail("Invalid component position lock.");
  if (!absentOrBool(component, "blocksLight")) fail("Invalid component beam blocking setting.");
  if (const json::Value* corners = json::member(component, "corners");
      corners && !isOneOf(corners, {"square", "rounded"})) {
    fail("Choose square or rounded corners for the map component.");
  }
  const json::Value* id = json::member(component, "id");
  const json::Value* type = json::member(component, "type");
  const json::Value* name = json::member(component, "name");
  const json::Value* x = json::member(component, "x");
  const json::Value* y = json::member(component, "y");
  const json::Value* width = json::member(component, "width");
  const json::Value* height = json::member(component, "height");
  // The order of these tests matters: each pointer is proved present and of the right type before
  // a later term reads through it. Zero width or height is inside 0 to 100, so it needs its own
  // test.
  const bool fits =
      isNumberIn(x, 0, 100) && isNumberIn(y, 0, 100) && id != nullptr && isKey(*id) &&
      !ids.contains(id->get_string()) && type != nullptr && type->is_string() &&
      findComponentType(type->get_string()) != nullptr && name != nullptr && isText(*name, 64) &&
      isNumberIn(width, 0, 100) && json::toNumber(*width) > 0 && isNumberIn(height, 0, 100) &&
      json::toNumber(*height) > 0 &&
      insideRoom(json::toNumber(*x), json::toNumber(*y), json::toNumber(*width), json::toNumber(*height));
  if (!fits) fail("Map components must fit inside the sanctuary.");
  // Added only after the component has passed, so that its own id is not mistaken for a duplicate.
  ids.insert(id->get_string());
}

}  // namespace

void validateRoom(const json::Value& room) {
  if (!isNumberIn(json::member(room, "width"), kMinFeet, kMaxFeet) ||
      !isNumberIn(json::member(room, "depth"), kMinFeet, kMaxFeet)) {
    fail("Enter a room width and depth between 0.01 and 1,000,000 feet.");
  }
  const json::Value* ceiling = json::member(room, "ceilingFt");
  if (ceiling != nullptr && !isNumberIn(ceiling, kMinFeet, kMaxFeet)) {
    fail("Enter a positive ceiling height in feet or leave it blank.");
  }
}

void validateMapHeights(const json::Value& map, const json::Array& fixtures) {
  const Room room = roomOf(map);
  // Without a ceiling, a finite height from 0 up fits. With a ceiling of 8, a height of
  // 8.000000005 still passes and 8.1 fails. The lower limit has no tolerance.
  const auto fits = [&room](double feet) {
    return std::isfinite(feet) && feet >= 0 && (!room.ceilingFt || feet <= *room.ceilingFt + kTolerance);
  };
  // The fallback stands in for an absent value alone; a value that is present but not a number
  // fails.
  const auto fitsValue = [&fits](const json::Value* value, double fallback) {
    if (value == nullptr) return fits(fallback);
    return json::isNumber(*value) && fits(json::toNumber(*value));
  };

  const json::Value* components = json::member(map, "components");
  if (components != nullptr && components->is_array()) {
    for (const json::Value& component : components->get_array()) {
      const json::Value* base = json::member(component, "baseFt");
      const json::Value* tall = json::member(component, "tallFt");
      // All three tests are needed. Under a 10-foot ceiling, base 6 and tall 5 each fit but reach
      // 11 together; base -2 and tall 5 add up to an acceptable 3 although the base is below the
      // floor.
      if (!fitsValue(base, 0) || !fitsValue(tall, 0) ||
          !fits(numberOr(component, "baseFt", 0) + numberOr(component, "tallFt", 0))) {
        fail("Component height must fit between the floor and ceiling.");
      }
    }
  }

  const json::Value* placements = json::member(map, "fixtures");
  const json::Object* placementObject =
      placements != nullptr && placements->is_object() ? &placements->get_object() : nullptr;
  if (placementObject != nullptr) {
    for (const std::string_view key : json::jsKeys(*placementObject)) {
      const json::Value& placement = *placementObject->if_contains(key);
      const json::Value* mounting = mountingHeightField(placement);
      // Tests the mounting point without the fixture's body, which the next loop adds. An absent
      // `targetFt` counts as the floor.
      if (!fitsValue(mounting, defaultMountingHeight(room, nullptr)) ||
          !fitsValue(json::member(placement, "targetFt"), 0)) {
        fail("The fixture and its target must fit between the floor and ceiling.");
      }
    }
  }

  const bool ownRoom = json::member(map, "room") != nullptr;
  // Stands in for a missing placement so that mountingHeight returns the default height.
  static const json::Value kNoPlacement = json::Object();
  for (const json::Value& fixture : fixtures) {
    const json::Value* body = bodyOf(&fixture);
    if (body == nullptr) continue;
    const std::string name(textField(fixture, "name"));
    const json::Value* placement = nullptr;
    if (const json::Value* id = json::member(fixture, "id");
        placementObject != nullptr && id && id->is_string()) {
      placement = placementObject->if_contains(id->get_string());
    }
    // The body extends upwards from the mounting height. For an unplaced fixture 3 feet tall under
    // a 10-foot ceiling the default is 7, which reaches exactly 10; a 12-foot body is mounted at 0
    // and still fails.
    const double mounted = mountingHeight(placement != nullptr ? *placement : kNoPlacement, room, body);
    if (!fits(mounted + bodyDimension(body, "height"))) {
      fail(name + " extends above the ceiling. Adjust its mounting height or physical height.");
    }
    if (!ownRoom) continue;
    const Footprint footprint = fixtureFootprint(body, room);
    // Written as a negation so that a NaN footprint fails too. A length of 90 feet in an
    // 80-foot-wide room gives 112.5 percent and is refused.
    if (!(footprint.width <= 100 && footprint.depth <= 100)) {
      fail(name + " is larger than the room. Check the fixture dimensions and room size.");
    }
    if (placement == nullptr) continue;
    const double x = numberOr(*placement, "x", 0);
    const double y = numberOr(*placement, "y", 0);
    // The centre must stay half a footprint away from each wall: 8 feet in an 80-foot width is 10
    // percent, so x may run from 5 to 95.
    const bool inside = x >= footprint.width / 2 - kTolerance &&
                        x <= 100 - footprint.width / 2 + kTolerance &&
                        y >= footprint.depth / 2 - kTolerance && y <= 100 - footprint.depth / 2 + kTolerance;
    if (!inside) {
      fail(name + " extends beyond a wall. Set its center and physical dimensions together in Map Editor.");
    }
  }

  const json::Value* strips = json::member(map, "strips");
  if (strips != nullptr && strips->is_array()) {
    for (const json::Value& strip : strips->get_array()) {
      for (const std::string_view end : {"start", "end"}) {
        const json::Value* point = json::member(strip, end);
        const json::Value* z = point != nullptr ? json::member(*point, "z") : nullptr;
        // `z` has no default here: a strip end without one fails like one outside the room.
        if (z == nullptr || !json::isNumber(*z) || !fits(json::toNumber(*z))) {
          fail("Both strip ends must fit between the floor and ceiling.");
        }
      }
    }
  }
}

void validateMap(const json::Value& map, const std::unordered_set<std::string_view>& fixtureIds,
                 const json::Array& pixelControllers, const json::Array& fixtures) {
  const json::Value* placements = json::member(map, "fixtures");
  const json::Value* components = json::member(map, "components");
  if (!map.is_object() || placements == nullptr || !placements->is_object() || components == nullptr ||
      !isList(*components, kMaxComponents)) {
    fail("Invalid sanctuary map.");
  }

  if (const json::Value* booth = json::member(map, "defaultBoothId"); booth && !isKey(*booth)) {
    fail("Invalid default booth.");
  }

  // Must pass before the height step, which measures against this room.
  if (const json::Value* room = json::member(map, "room")) validateRoom(*room);

  const json::Object& placementObject = placements->get_object();
  // The order of jsKeys decides which of several bad placements is reported.
  for (const std::string_view key : json::jsKeys(placementObject)) {
    validatePlacement(key, *placementObject.if_contains(key), fixtureIds);
  }

  std::unordered_set<std::string_view> componentIds;
  for (const json::Value& component : components->get_array()) validateComponent(component, componentIds);

  if (const json::Value* strips = json::member(map, "strips")) validateStrips(*strips, pixelControllers);

  // Comes last because it takes positions and sizes as already checked and would otherwise report
  // less fitting messages.
  validateMapHeights(map, fixtures);
}

}  // namespace pellora::show
