// The sanctuary map check of the show document. Every number the map holds must be finite: JSON such
// as 1e400 reads as Infinity, which a stored show would write back as null and then refuse on the
// next read, so the check refuses it up front.
import { hasMember, isFiniteNumber, isObject, isWholeIn, member, numberOr } from './json.js';
import {
  bodyDimension,
  bodyOf,
  defaultMountingHeight,
  findComponentType,
  fixtureFootprint,
  mountingHeight,
  mountingHeightField,
  roomOf,
} from './map_geometry.js';
import { validateStrips } from './pixel_controllers.js';
import { fail, isKey, isList, isText } from './value_rules.js';

const MAX_COMPONENTS = 150;
const MIN_FEET = 0.01;
const MAX_FEET = 1000000;
// Edges and heights computed from percentages may land a hair outside a limit the user set exactly.
const TOLERANCE = 0.00000001;

function isNumberIn(value, low, high) {
  return typeof value === 'number' && value >= low && value <= high;
}

function absentOrBool(object, key) {
  return !hasMember(object, key) || typeof object[key] === 'boolean';
}

function absentOrFinite(object, key) {
  return !hasMember(object, key) || isFiniteNumber(object[key]);
}

function isDirection(direction) {
  if (!isObject(direction)) return false;
  if (!['side', 'hung', 'above'].includes(member(direction, 'mount'))) return false;
  if (!isNumberIn(member(direction, 'pan'), 0, 260)) return false;
  let range = 120;
  if (hasMember(direction, 'tiltRange')) {
    range = direction.tiltRange;
    if (range !== 90 && range !== 120 && range !== 180) return false;
  }
  return isNumberIn(member(direction, 'tilt'), -range, range);
}

function validatePlacement(fixtureId, placement, fixtureIds) {
  // A placement that is not an object has none of the optional fields and fails on its position.
  if (hasMember(placement, 'targetMode')) {
    if (placement.targetMode !== 'manual' || !isFiniteNumber(member(placement, 'targetFt'))) {
      fail('Invalid target height override.');
    }
  }
  if (hasMember(placement, 'direction') && !isDirection(placement.direction)) {
    fail('Choose a mount, pan from 0° to 260°, and tilt within the selected range.');
  }
  if (hasMember(placement, 'sideBearing') && ![0, 90, 180, 270].includes(placement.sideBearing)) {
    fail('Invalid fixture mounting face.');
  }
  for (const travel of ['panTravel', 'tiltTravel']) {
    if (hasMember(placement, travel) && !isNumberIn(placement[travel], 0.01, 3600)) {
      fail('Fixture travel must be between 0.01° and 3600°.');
    }
  }
  if (hasMember(placement, 'previewIntensity') && !isWholeIn(placement.previewIntensity, 0, 100)) {
    fail('Fixture preview intensity must be a whole percentage from 0 to 100.');
  }
  if (!absentOrBool(placement, 'hidden')) fail('Invalid fixture map visibility.');
  if (!absentOrBool(placement, 'locked')) fail('Invalid fixture position lock.');

  const heightFt = member(placement, 'heightFt');
  const lensAngle = member(placement, 'lensAngle');
  const beamValid =
    (!hasMember(placement, 'heightFt') || (isFiniteNumber(heightFt) && heightFt > 0)) &&
    absentOrFinite(placement, 'aimX') &&
    absentOrFinite(placement, 'aimY') &&
    (!hasMember(placement, 'lensAngle') ||
      (typeof lensAngle === 'number' && lensAngle > 0 && lensAngle <= 180));
  if (!beamValid) fail('Invalid fixture beam placement.');

  if (
    !fixtureIds.has(fixtureId) ||
    !isNumberIn(member(placement, 'x'), 0, 100) ||
    !isNumberIn(member(placement, 'y'), 0, 100)
  ) {
    fail('Invalid fixture position on the map.');
  }
}

// The rectangle x ± width/2, y ± height/2 inside 0..100 in both directions.
function insideRoom(x, y, width, height) {
  return (
    x - width / 2 >= -TOLERANCE &&
    x + width / 2 <= 100 + TOLERANCE &&
    y - height / 2 >= -TOLERANCE &&
    y + height / 2 <= 100 + TOLERANCE
  );
}

function validateComponent(component, ids) {
  if (!absentOrBool(component, 'locked')) fail('Invalid component position lock.');
  if (!absentOrBool(component, 'blocksLight')) fail('Invalid component beam blocking setting.');
  if (hasMember(component, 'corners') && !['square', 'rounded'].includes(component.corners)) {
    fail('Choose square or rounded corners for the map component.');
  }
  const { id, type, name, x, y, width, height } = isObject(component) ? component : {};
  const own = (key) => hasMember(component, key);
  const fits =
    own('x') &&
    isNumberIn(x, 0, 100) &&
    own('y') &&
    isNumberIn(y, 0, 100) &&
    own('id') &&
    isKey(id) &&
    !ids.has(id) &&
    own('type') &&
    typeof type === 'string' &&
    findComponentType(type) !== undefined &&
    own('name') &&
    isText(name, 64) &&
    own('width') &&
    isNumberIn(width, 0, 100) &&
    width > 0 &&
    own('height') &&
    isNumberIn(height, 0, 100) &&
    height > 0 &&
    insideRoom(x, y, width, height);
  if (!fits) fail('Map components must fit inside the sanctuary.');
  ids.add(id);
}

/** The room rule: width and depth from 0.01 to 1,000,000 feet, an optional ceiling in the same range. */
export function validateRoom(room) {
  if (
    !isNumberIn(member(room, 'width'), MIN_FEET, MAX_FEET) ||
    !isNumberIn(member(room, 'depth'), MIN_FEET, MAX_FEET)
  ) {
    fail('Enter a room width and depth between 0.01 and 1,000,000 feet.');
  }
  if (hasMember(room, 'ceilingFt') && !isNumberIn(room.ceilingFt, MIN_FEET, MAX_FEET)) {
    fail('Enter a positive ceiling height in feet or leave it blank.');
  }
}

/**
 * The height rules for a map whose structure already passed: components, placements, fixtures with a
 * physical size (and, when the map has its own room, their footprint against the walls), strip ends.
 */
export function validateMapHeights(map, fixtures) {
  const room = roomOf(map);
  const fits = (feet) =>
    Number.isFinite(feet) &&
    feet >= 0 &&
    (room.ceilingFt === undefined || feet <= room.ceilingFt + TOLERANCE);
  const fitsValue = (present, value, fallback) =>
    present ? typeof value === 'number' && fits(value) : fits(fallback);

  const components = member(map, 'components');
  if (Array.isArray(components)) {
    for (const component of components) {
      if (
        !fitsValue(hasMember(component, 'baseFt'), member(component, 'baseFt'), 0) ||
        !fitsValue(hasMember(component, 'tallFt'), member(component, 'tallFt'), 0) ||
        !fits(numberOr(component, 'baseFt', 0) + numberOr(component, 'tallFt', 0))
      ) {
        fail('Component height must fit between the floor and ceiling.');
      }
    }
  }

  const placements = member(map, 'fixtures');
  const placementObject = isObject(placements) ? placements : undefined;
  if (placementObject) {
    for (const key of Object.keys(placementObject)) {
      const placement = placementObject[key];
      const mounting = mountingHeightField(placement);
      if (
        !fitsValue(mounting !== undefined, mounting, defaultMountingHeight(room, undefined)) ||
        !fitsValue(hasMember(placement, 'targetFt'), member(placement, 'targetFt'), 0)
      ) {
        fail('The fixture and its target must fit between the floor and ceiling.');
      }
    }
  }

  const ownRoom = hasMember(map, 'room');
  for (const fixture of fixtures) {
    const body = bodyOf(fixture);
    if (!body) continue;
    const nameValue = member(fixture, 'name');
    const name = typeof nameValue === 'string' ? nameValue : '';
    const id = member(fixture, 'id');
    const placement =
      placementObject && typeof id === 'string' && Object.hasOwn(placementObject, id)
        ? placementObject[id]
        : undefined;
    const mounted = mountingHeight(placement ?? {}, room, body);
    if (!fits(mounted + bodyDimension(body, 'height'))) {
      fail(`${name} extends above the ceiling. Adjust its mounting height or physical height.`);
    }
    if (!ownRoom) continue;
    const footprint = fixtureFootprint(body, room);
    if (!(footprint.width <= 100 && footprint.depth <= 100)) {
      fail(`${name} is larger than the room. Check the fixture dimensions and room size.`);
    }
    if (placement === undefined) continue;
    const x = numberOr(placement, 'x', 0);
    const y = numberOr(placement, 'y', 0);
    const inside =
      x >= footprint.width / 2 - TOLERANCE &&
      x <= 100 - footprint.width / 2 + TOLERANCE &&
      y >= footprint.depth / 2 - TOLERANCE &&
      y <= 100 - footprint.depth / 2 + TOLERANCE;
    if (!inside)
      fail(`${name} extends beyond a wall. Set its center and physical dimensions together in Map Editor.`);
  }

  const strips = member(map, 'strips');
  if (Array.isArray(strips)) {
    for (const strip of strips) {
      for (const end of ['start', 'end']) {
        const z = member(member(strip, end), 'z');
        if (typeof z !== 'number' || !fits(z))
          fail('Both strip ends must fit between the floor and ceiling.');
      }
    }
  }
}

/**
 * The whole map check, stopping at the first broken rule: structure, default booth, room, placements,
 * components, strips (with the show's checked pixel controllers), then heights. `fixtureIds` is a Set
 * of the show's fixture IDs; `fixtures` its fixture list, whose physical sizes and names the height
 * checks use.
 */
export function validateMap(map, fixtureIds, pixelControllers, fixtures) {
  const placements = member(map, 'fixtures');
  if (!isObject(map) || !isObject(placements) || !isList(member(map, 'components'), MAX_COMPONENTS)) {
    fail('Invalid sanctuary map.');
  }
  if (hasMember(map, 'defaultBoothId') && !isKey(map.defaultBoothId)) fail('Invalid default booth.');
  if (hasMember(map, 'room')) validateRoom(map.room);
  for (const key of Object.keys(placements)) validatePlacement(key, placements[key], fixtureIds);
  const componentIds = new Set();
  for (const component of map.components) validateComponent(component, componentIds);
  if (hasMember(map, 'strips')) validateStrips(map.strips, pixelControllers);
  validateMapHeights(map, fixtures);
}
