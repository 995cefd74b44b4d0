// The sanctuary map a show is shown and edited with before it has one of its own.
import { clone, hasMember, isObject, member, setMember } from './json.js';
import {
  bodyOf,
  findComponentType,
  fixtureFootprint,
  fixturesById,
  insideWalls,
  roomOf,
} from './map_geometry.js';

// Where the sample show's fixtures stand in a fresh map.
const SAMPLE_POINTS = new Map([
  ['wash-l', [15, 21]],
  ['wash-r', [85, 21]],
  ['key-l', [28, 37]],
  ['key-r', [72, 37]],
  ['back', [50, 8]],
  ['house', [50, 72]],
  ['bar-l', [10, 52]],
  ['bar-r', [90, 52]],
]);

function component(id, type, name, x, y) {
  const kind = findComponentType(type);
  return { id, type, name: name || kind.label, x, y, width: kind.width, height: kind.depth };
}

function defaultComponents() {
  return [
    component('stage', 'stage', '', 50, 19),
    component('seats-l', 'seating', 'Seating L', 28, 62),
    component('seats-r', 'seating', 'Seating R', 72, 62),
    component('booth', 'booth', '', 50, 93),
  ];
}

/**
 * The show's map with a placement for every fixture. A show without a map gets a stage, two seating
 * blocks and a sound booth; the sample show's fixtures get their fixed points and every other fixture
 * without a placement the next free cell of a grid over the room. An existing map keeps everything it
 * has and only gains placements. New placements of fixtures with a physical size sit inside the walls.
 */
export function defaultMap(show) {
  const existing = member(show, 'sanctuaryMap');
  const map = isObject(existing) ? clone(existing) : {};
  if (!Array.isArray(member(map, 'components'))) setMember(map, 'components', defaultComponents());
  if (!isObject(member(map, 'fixtures'))) setMember(map, 'fixtures', {});
  const placements = map.fixtures;

  const fixtureList = member(show, 'fixtures');
  const fixtures = Array.isArray(fixtureList) ? fixtureList : [];

  // The fixtures that need a placement, in show order, each once.
  const chosen = new Map();
  for (const fixture of fixtures) {
    const id = member(fixture, 'id');
    if (typeof id !== 'string' || hasMember(placements, id) || chosen.has(id)) continue;
    chosen.set(id, null);
  }
  if (chosen.size === 0) return map;
  const unplaced = [...chosen.keys()];

  // The sample fixtures take their fixed points first, so that the grid steps around them.
  for (const key of unplaced) {
    if (SAMPLE_POINTS.has(key)) {
      const [x, y] = SAMPLE_POINTS.get(key);
      chosen.set(key, { x, y });
    }
  }

  const n = fixtures.length;
  const columns = Math.max(5, Math.ceil(Math.sqrt(1.4 * n)));
  const rows = Math.max(5, Math.ceil(n / columns) + 1);
  const cellOf = (x, y) =>
    Math.round((x / 100) * (columns - 1)) + columns * Math.round((y / 100) * (rows - 1));
  const covered = new Set();
  for (const key of Object.keys(placements)) {
    const x = member(placements[key], 'x');
    const y = member(placements[key], 'y');
    if (typeof x === 'number' && typeof y === 'number') covered.add(cellOf(x, y));
  }
  for (const key of unplaced) {
    if (SAMPLE_POINTS.has(key)) covered.add(cellOf(chosen.get(key).x, chosen.get(key).y));
  }

  let cell = 0;
  for (const key of unplaced) {
    if (SAMPLE_POINTS.has(key)) continue;
    while (covered.has(cell)) ++cell;
    const column = cell % columns;
    const row = Math.floor(cell / columns);
    chosen.set(key, { x: 5 + (90 * column) / (columns - 1), y: 6 + (88 * row) / (rows - 1) });
    covered.add(cell);
  }

  const room = roomOf(map);
  const byId = fixturesById(fixtures);
  for (const key of unplaced) {
    let { x, y } = chosen.get(key);
    const body = bodyOf(byId.get(key));
    if (body) {
      const footprint = fixtureFootprint(body, room);
      x = insideWalls(x, footprint.width);
      y = insideWalls(y, footprint.depth);
    }
    setMember(placements, key, { x, y });
  }
  return map;
}
