// Edits of the sanctuary map and the rule that protects locked positions. Every edit takes the map as
// it is and returns a changed copy; a failed edit throws and changes nothing.
import {
  clone,
  greater,
  isObject,
  lesser,
  listField,
  member,
  numberOr,
  setMember,
  stringField,
} from './json.js';
import {
  bodyOf,
  componentFeet,
  fixtureFootprint,
  fixturesById,
  insideWalls,
  mountingHeight,
  roomFromValue,
  roomOf,
} from './map_geometry.js';
import { validateMapHeights, validateRoom } from './map_validate.js';
import { fail } from './value_rules.js';

// Locked positions are compared in feet after a round trip through percentages of two rooms; this is
// far above that rounding and far below anything a user can drag.
const MOVE_TOLERANCE = 0.0000001;
// A rectangle kept in feet may come back a hair wider than the room it exactly fills.
const SIZE_TOLERANCE = 0.00000001;

const isLocked = (item) => member(item, 'locked') === true;
const differs = (a, b) => Math.abs(a - b) > MOVE_TOLERANCE;
const clamp = (value, low, high) => lesser(high, greater(low, value));
// percent × old size ÷ new size: the same distance in feet from the front-left corner.
const keepFeet = (percent, oldSize, newSize) => (percent * oldSize) / newSize;

// Items (components or strips) by id; the first item with an id wins.
function itemsById(items) {
  const byId = new Map();
  for (const item of Array.isArray(items) ? items : []) {
    const id = member(item, 'id');
    if (typeof id === 'string' && !byId.has(id)) byId.set(id, item);
  }
  return byId;
}

function componentMoved(before, oldRoom, after, newRoom) {
  const a = componentFeet(before, oldRoom);
  const b = componentFeet(after, newRoom);
  return (
    differs(a.left, b.left) ||
    differs(a.top, b.top) ||
    differs(a.width, b.width) ||
    differs(a.depth, b.depth) ||
    differs(numberOr(before, 'baseFt', 0), numberOr(after, 'baseFt', 0)) ||
    differs(numberOr(before, 'tallFt', 0), numberOr(after, 'tallFt', 0))
  );
}

function stripMoved(before, oldRoom, after, newRoom) {
  for (const end of ['start', 'end']) {
    const from = member(before, end) ?? {};
    const to = member(after, end) ?? {};
    // percent × room size ÷ 100, as for components.
    if (
      differs((numberOr(from, 'x', 0) * oldRoom.width) / 100, (numberOr(to, 'x', 0) * newRoom.width) / 100) ||
      differs((numberOr(from, 'y', 0) * oldRoom.depth) / 100, (numberOr(to, 'y', 0) * newRoom.depth) / 100) ||
      differs(numberOr(from, 'z', 0), numberOr(to, 'z', 0))
    ) {
      return true;
    }
  }
  return false;
}

/** The same rule as checkLockedPositions, between two maps and their shows' fixture lists. */
export function checkLockedMapPositions(oldMap, oldFixtures, newMap, newFixtures) {
  const oldRoom = roomOf(oldMap);
  const newRoom = roomOf(newMap);

  for (const list of ['components', 'strips']) {
    const before = itemsById(member(oldMap, list));
    const items = member(newMap, list);
    if (!Array.isArray(items)) continue;
    for (const item of items) {
      if (!isLocked(item)) continue;
      const id = member(item, 'id');
      if (typeof id !== 'string' || !before.has(id) || !isLocked(before.get(id))) continue;
      const moved =
        list === 'components'
          ? componentMoved(before.get(id), oldRoom, item, newRoom)
          : stripMoved(before.get(id), oldRoom, item, newRoom);
      if (moved)
        return `Unlock the position of ${stringField(item, 'name') ?? ''} before moving or resizing it.`;
    }
  }

  const oldPlacements = member(oldMap, 'fixtures');
  const newPlacements = member(newMap, 'fixtures');
  if (!isObject(oldPlacements) || !isObject(newPlacements)) return null;
  const oldById = fixturesById(oldFixtures);
  const newById = fixturesById(newFixtures);
  for (const key of Object.keys(newPlacements)) {
    const after = newPlacements[key];
    const before = member(oldPlacements, key);
    if (!isLocked(after) || before === undefined || !isLocked(before)) continue;
    const newFixture = newById.get(key);
    const moved =
      differs(
        (numberOr(before, 'x', 0) * oldRoom.width) / 100,
        (numberOr(after, 'x', 0) * newRoom.width) / 100,
      ) ||
      differs(
        (numberOr(before, 'y', 0) * oldRoom.depth) / 100,
        (numberOr(after, 'y', 0) * newRoom.depth) / 100,
      ) ||
      differs(
        mountingHeight(before, oldRoom, bodyOf(oldById.get(key))),
        mountingHeight(after, newRoom, bodyOf(newFixture)),
      );
    if (moved) {
      const name = newFixture !== undefined ? (stringField(newFixture, 'name') ?? '') : key;
      return `Unlock the position of ${name} before moving it.`;
    }
  }
  return null;
}

/**
 * The sentence that refuses a save which moves or resizes a locked component or strip, or moves a
 * locked fixture; null when the save may go ahead or when either show has no map. Positions are
 * compared in feet, each under its own map's room.
 */
export function checkLockedPositions(oldShow, newShow) {
  const oldMap = member(oldShow, 'sanctuaryMap');
  const newMap = member(newShow, 'sanctuaryMap');
  if (!isObject(oldMap) || !isObject(newMap)) return null;
  return checkLockedMapPositions(
    oldMap,
    listField(oldShow, 'fixtures'),
    newMap,
    listField(newShow, 'fixtures'),
  );
}

/**
 * Locks or unlocks the placement of `fixture`. Locking pins the current mounting height into
 * `elevationFt` (dropping `heightFt`) so that a later ceiling change cannot move the fixture;
 * unlocking only removes `locked`.
 */
export function setFixtureLock(map, fixture, locked) {
  const result = clone(map);
  const id = member(fixture, 'id');
  const placements = member(result, 'fixtures');
  const placement = isObject(placements) && typeof id === 'string' ? member(placements, id) : undefined;
  if (!isObject(placement)) {
    if (!locked) return result;
    fail('Place the fixture on the map before locking it.');
  }
  if (!locked) {
    delete placement.locked;
    return result;
  }
  const height = mountingHeight(placement, roomOf(map), bodyOf(fixture));
  if (!Number.isFinite(height)) fail('Invalid fixture beam placement.');
  placement.elevationFt = height;
  delete placement.heightFt;
  placement.locked = true;
  return result;
}

function hasNumbers(item, keys) {
  return keys.every((key) => typeof member(item, key) === 'number');
}

/**
 * Gives the map a new room. With `keepFeetEverywhere`, every item keeps its position in feet;
 * otherwise only locked items do and the others keep their percentages. Fixtures are then moved just
 * inside the walls for their footprint (`fixtures` is the show's fixture list).
 */
export function resizeRoom(map, room, keepFeetEverywhere, fixtures) {
  if (!isObject(map)) fail('Invalid sanctuary map.');
  validateRoom(room);
  const oldRoom = roomOf(map);
  const newRoom = roomFromValue(room);
  const result = clone(map);

  const placements = member(result, 'fixtures');
  if (isObject(placements)) {
    const byId = fixturesById(fixtures);
    for (const key of Object.keys(placements)) {
      const placement = placements[key];
      if (!hasNumbers(placement, ['x', 'y'])) continue;
      const locked = isLocked(placement);
      let { x, y } = placement;
      if (keepFeetEverywhere || locked) {
        x = keepFeet(x, oldRoom.width, newRoom.width);
        y = keepFeet(y, oldRoom.depth, newRoom.depth);
      }
      const footprint = fixtureFootprint(bodyOf(byId.get(key)), newRoom);
      const newX = insideWalls(x, footprint.width);
      const newY = insideWalls(y, footprint.depth);
      if ((newX !== x || newY !== y) && locked) {
        fail('A locked fixture would extend beyond the new walls. Unlock it before resizing the room.');
      }
      placement.x = clamp(newX, 0, 100);
      placement.y = clamp(newY, 0, 100);
    }
  }

  const components = member(result, 'components');
  if (Array.isArray(components)) {
    for (const component of components) {
      if (!isObject(component) || !(keepFeetEverywhere || isLocked(component))) continue;
      if (!hasNumbers(component, ['x', 'y', 'width', 'height'])) continue;
      let width = keepFeet(component.width, oldRoom.width, newRoom.width);
      let height = keepFeet(component.height, oldRoom.depth, newRoom.depth);
      if (width > 100 + SIZE_TOLERANCE || height > 100 + SIZE_TOLERANCE) {
        fail('The item is larger than the room. Reduce its dimensions or increase the room size.');
      }
      width = lesser(width, 100);
      height = lesser(height, 100);
      const x = keepFeet(component.x, oldRoom.width, newRoom.width);
      const y = keepFeet(component.y, oldRoom.depth, newRoom.depth);
      component.x = clamp(insideWalls(x, width), 0, 100);
      component.y = clamp(insideWalls(y, height), 0, 100);
      component.width = width;
      component.height = height;
    }
  }

  const strips = member(result, 'strips');
  if (Array.isArray(strips)) {
    for (const strip of strips) {
      if (!isObject(strip) || !(keepFeetEverywhere || isLocked(strip))) continue;
      for (const end of ['start', 'end']) {
        const point = member(strip, end);
        if (!hasNumbers(point, ['x', 'y'])) continue;
        point.x = clamp(keepFeet(point.x, oldRoom.width, newRoom.width), 0, 100);
        point.y = clamp(keepFeet(point.y, oldRoom.depth, newRoom.depth), 0, 100);
      }
    }
  }

  setMember(result, 'room', clone(room));
  const message = checkLockedMapPositions(map, fixtures, result, fixtures);
  if (message !== null) fail(message);
  validateMapHeights(result, fixtures);
  return result;
}
