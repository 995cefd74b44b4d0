// Geometry of the sanctuary map: the room, component rectangles and fixture heights in feet.
//
// Positions on the plan are percentages of the room (x across its width, y from front to back);
// heights are feet above the floor. The console computes the same values from the same documents, so
// every formula keeps one operation order (written next to it) and must not be rearranged.
import { greater, hasMember, isObject, lesser, member, numberOr } from './json.js';

export { numberOr };

const DEFAULT_MOUNTING_FT = 12;
const WALL_TOLERANCE = 0.00000001;

/** The kinds of map component, with the label a new one is named after and its default size in percent. */
export const componentTypes = [
  { type: 'stage', label: 'Stage', width: 78, depth: 25 },
  { type: 'seating', label: 'Seating', width: 31, depth: 38 },
  { type: 'lectern', label: 'Lectern', width: 13, depth: 8 },
  { type: 'screen', label: 'Screen', width: 26, depth: 5 },
  { type: 'truss', label: 'Truss', width: 48, depth: 4 },
  { type: 'booth', label: 'Sound booth', width: 25, depth: 9 },
  { type: 'platform', label: 'Platform', width: 24, depth: 15 },
  { type: 'wall', label: 'Wall', width: 32, depth: 3 },
  { type: 'custom', label: 'Custom area', width: 22, depth: 14 },
];

export function findComponentType(type) {
  return componentTypes.find((entry) => entry.type === type);
}

/**
 * The room a `room` object describes: {width, depth, ceilingFt}. Fields that are not numbers read as
 * NaN; an absent or non-numeric ceiling is none (undefined).
 */
export function roomFromValue(room) {
  const ceiling = member(room, 'ceilingFt');
  return {
    width: numberOr(room, 'width', NaN),
    depth: numberOr(room, 'depth', NaN),
    ceilingFt: typeof ceiling === 'number' ? ceiling : undefined,
  };
}

/** The map's `room`, or 80 by 60 feet without a ceiling when the map has none. */
export function roomOf(map) {
  const room = member(map, 'room');
  return isObject(room) ? roomFromValue(room) : { width: 80, depth: 60, ceilingFt: undefined };
}

/** One dimension of a `bodyFt` ("length", "depth", "height"); a missing one, or no body, counts as 0. */
export function bodyDimension(bodyFt, dimension) {
  const value = member(bodyFt, dimension);
  return typeof value === 'number' ? value : 0;
}

/** The mounting height a fixture gets when its placement does not set one. */
export function defaultMountingHeight(room, bodyFt) {
  if (room.ceilingFt === undefined) return DEFAULT_MOUNTING_FT;
  return greater(0, lesser(DEFAULT_MOUNTING_FT, room.ceilingFt - bodyDimension(bodyFt, 'height')));
}

/** The placement field that sets the mounting height (`elevationFt` wins over `heightFt`), or undefined. */
export function mountingHeightField(placement) {
  return hasMember(placement, 'elevationFt') ? placement.elevationFt : member(placement, 'heightFt');
}

/**
 * `elevationFt`, else `heightFt`, else 12 feet limited to the ceiling minus the fixture's physical
 * height and not below 0. `bodyFt` is the fixture's physical size or undefined; a field that is
 * present but not a number gives NaN.
 */
export function mountingHeight(placement, room, bodyFt) {
  const field = mountingHeightField(placement);
  if (field === undefined) return defaultMountingHeight(room, bodyFt);
  return typeof field === 'number' ? field : NaN;
}

/** A fixture's footprint on the plan in percent: feet ÷ room size × 100, in this order. */
export function fixtureFootprint(bodyFt, room) {
  return {
    width: (bodyDimension(bodyFt, 'length') / room.width) * 100,
    depth: (bodyDimension(bodyFt, 'depth') / room.depth) * 100,
  };
}

/**
 * Where the centre of an item `size` percent wide goes so that it stays inside the walls: the centre
 * itself when it already does, else the nearest position just inside, or 50 when the item is wider.
 */
export function insideWalls(centre, size) {
  const low = size / 2;
  const high = 100 - size / 2;
  if (centre >= low - WALL_TOLERANCE && centre <= high + WALL_TOLERANCE) return centre;
  if (low > high) return 50;
  return lesser(high, greater(low, centre));
}

/** A component's rectangle in feet: percent × room size ÷ 100, in this order. */
export function componentFeet(component, room) {
  const x = numberOr(component, 'x', NaN);
  const y = numberOr(component, 'y', NaN);
  const width = numberOr(component, 'width', NaN);
  const height = numberOr(component, 'height', NaN);
  const left = ((x - width / 2) * room.width) / 100;
  const top = ((y - height / 2) * room.depth) / 100;
  const feetWidth = (width * room.width) / 100;
  const depth = (height * room.depth) / 100;
  return {
    left,
    top,
    width: feetWidth,
    depth,
    right: room.width - (left + feetWidth),
    rear: room.depth - (top + depth),
  };
}

/** Whether beams stop at the component: its own `blocksLight`, else true for solid kinds. */
export function componentBlocksLight(component) {
  const blocks = member(component, 'blocksLight');
  if (typeof blocks === 'boolean') return blocks;
  return ['wall', 'screen', 'stage', 'platform', 'lectern', 'booth'].includes(member(component, 'type'));
}

/** The show's fixtures by `id`; the first fixture with an id wins. */
export function fixturesById(fixtures) {
  const byId = new Map();
  for (const fixture of fixtures) {
    const id = member(fixture, 'id');
    if (typeof id === 'string' && !byId.has(id)) byId.set(id, fixture);
  }
  return byId;
}

/** A fixture's `bodyFt` when it is an object, else undefined. */
export function bodyOf(fixture) {
  const body = member(fixture, 'bodyFt');
  return isObject(body) ? body : undefined;
}
