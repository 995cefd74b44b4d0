// Pixel controllers, the strips patched to them on the sanctuary map, and the static pixel ranges a
// cue paints on them.
import { isFiniteNumber, isObject, isWhole, isWholeIn, member, setMember, stringField } from './json.js';
import { duplicateMessage, fail, isIpv4Host, isKey, isList, isText } from './value_rules.js';

const MAX_PIXELS = 4096;
const MAX_CONTROLLERS = 16;
const MAX_STRIPS = 512;
const OFF = '00000000';
const PIXEL_COLOR = /^[0-9a-fA-F]{8}$/;

/** The show's `pixelControllers`, or an empty list when it has none. */
export function pixelControllersOf(show) {
  const controllers = member(show, 'pixelControllers');
  return Array.isArray(controllers) ? controllers : [];
}

/** The first controller whose `id` is exactly `id`. */
export function findPixelController(controllers, id) {
  return controllers.find((controller) => member(controller, 'id') === id);
}

/** Eight hexadecimal digits, either case: red, green, blue and white bytes. */
export function isPixelColor(value) {
  return typeof value === 'string' && PIXEL_COLOR.test(value);
}

/** The four bytes of a colour that passed isPixelColor. */
export function pixelColorBytes(color) {
  return [0, 1, 2, 3].map((i) => parseInt(color.slice(2 * i, 2 * i + 2), 16));
}

// Strip ends lie on the plan; Infinity is refused like any other number outside it.
function isPoint(point) {
  if (!isObject(point)) return false;
  return ['x', 'y'].every((axis) => {
    const value = member(point, axis);
    return isFiniteNumber(value) && value >= 0 && value <= 100;
  });
}

// Two ends in the same place: every coordinate strictly equal (two absent heights count as equal).
function sameEnds(start, end) {
  return ['x', 'y', 'z'].every((axis) => {
    const a = member(start, axis);
    const b = member(end, axis);
    return a === b && (a === undefined || typeof a !== 'object' || a === null);
  });
}

export function validatePixelController(controller) {
  const format = member(controller, 'format');
  const valid =
    isObject(controller) &&
    isKey(member(controller, 'id')) &&
    isText(member(controller, 'name'), 64) &&
    isIpv4Host(member(controller, 'host')) &&
    (format === 'RGB' || format === 'RGBW') &&
    isWholeIn(member(controller, 'count'), 1, MAX_PIXELS);
  if (!valid) fail('Enter a valid pixel controller name, IPv4 address, format and pixel count.');
}

/** The show's `pixelControllers`: absent (undefined) counts as none. */
export function validatePixelControllers(controllers) {
  if (controllers === undefined) return;
  if (!isList(controllers, MAX_CONTROLLERS)) fail('Too many pixel controllers or invalid controller data.');
  for (const controller of controllers) validatePixelController(controller);
  const ids = new Set();
  for (const controller of controllers) {
    if (ids.has(controller.id)) fail(duplicateMessage('pixel controller ID'));
    ids.add(controller.id);
  }
  const hosts = new Set();
  for (const controller of controllers) {
    if (hosts.has(controller.host)) fail(duplicateMessage('pixel controller address'));
    hosts.add(controller.host);
  }
}

/** The sanctuary map's `strips` against the show's checked controllers; heights are checked with the map. */
export function validateStrips(strips, controllers) {
  if (!isList(strips, MAX_STRIPS)) fail('Invalid pixel strip layout.');
  const ids = new Set();
  const patched = new Map(); // controller ID -> [first, last] ranges seen so far, by first pixel
  for (const strip of strips) {
    const locked = member(strip, 'locked');
    if (locked !== undefined && typeof locked !== 'boolean') fail('Invalid strip position lock.');

    const id = member(strip, 'id');
    const start = member(strip, 'start');
    const end = member(strip, 'end');
    const placed =
      isObject(strip) &&
      isKey(id) &&
      !ids.has(id) &&
      isText(member(strip, 'name'), 64) &&
      isPoint(start) &&
      isPoint(end);
    if (!placed) fail('Give the strip a name and place both ends inside the room.');
    ids.add(id);

    if (sameEnds(start, end)) fail('The strip endpoints must be in different positions.');

    const patch = member(strip, 'patch');
    if (patch === undefined) continue;
    const controllerId = member(patch, 'controllerId');
    const controller =
      typeof controllerId === 'string' ? findPixelController(controllers, controllerId) : undefined;
    const count = member(controller, 'count');
    const pixels = typeof count === 'number' ? count : 0;
    const first = member(patch, 'first');
    const last = member(patch, 'last');
    if (!controller || !isWholeIn(first, 1, pixels) || !isWholeIn(last, first, pixels)) {
      fail('The strip pixel range must fit its controller.');
    }
    if (!patched.has(controllerId)) patched.set(controllerId, []);
    // The ranges seen so far never overlap, so kept in order of their first pixel the only
    // candidates for an overlap are the neighbours of the new range's place.
    const ranges = patched.get(controllerId);
    let low = 0;
    let high = ranges.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (ranges[middle][0] < first) low = middle + 1;
      else high = middle;
    }
    const overlapsNext = low < ranges.length && ranges[low][0] <= last;
    const overlapsPrevious = low > 0 && ranges[low - 1][1] >= first;
    if (overlapsNext || overlapsPrevious) fail('That pixel range is already assigned to another strip.');
    ranges.splice(low, 0, [first, last]);
  }
}

/** A cue's or audition's `pixels` object against the show's controllers. */
export function validatePixelLevels(show, pixelLevels) {
  if (!isObject(pixelLevels)) fail('Pixel levels must be an object.');
  const controllers = pixelControllersOf(show);
  for (const key of Object.keys(pixelLevels)) {
    const controller = findPixelController(controllers, key);
    if (!controller) fail('A scene references an unknown pixel controller.');
    const countValue = member(controller, 'count');
    const count = typeof countValue === 'number' ? countValue : 0;
    const name = stringField(controller, 'name') ?? '';
    const ranges = pixelLevels[key];
    if (!Array.isArray(ranges) || ranges.length > count) fail(`Invalid pixel ranges for ${name}.`);
    let previousEnd = 0;
    for (const range of ranges) {
      const start = member(range, 'start');
      const end = member(range, 'end');
      const fits =
        isWholeIn(start, previousEnd + 1, count) &&
        isWholeIn(end, start, count) &&
        isPixelColor(member(range, 'color'));
      if (!fits) fail(`Pixel ranges must have valid colors and fit without overlap on ${name}.`);
      previousEnd = end;
    }
  }
}

function wholeOr(object, key, fallback) {
  const value = member(object, key);
  return isWhole(value) ? value : fallback;
}

function rangeWith(range, start, end) {
  const copy = {};
  for (const key of Object.keys(range)) setMember(copy, key, range[key]);
  copy.start = start;
  copy.end = end;
  return copy;
}

/**
 * Paints pixels first..last (1-based) with `color` over a valid range list and returns the new list:
 * sorted, with touching ranges of equal colour text merged. "00000000" erases.
 */
export function paintPixels(ranges, first, last, color) {
  if (!(first >= 1) || !(last >= first)) throw new RangeError('paintPixels needs 1 <= first <= last');
  const kept = [];
  for (const range of ranges) {
    const start = wholeOr(range, 'start', 0);
    const end = wholeOr(range, 'end', 0);
    if (end < first || start > last) {
      kept.push(range);
      continue;
    }
    if (start < first) kept.push(rangeWith(range, start, first - 1));
    if (end > last) kept.push(rangeWith(range, last + 1, end));
  }
  if (color !== OFF) kept.push({ start: first, end: last, color });
  kept.sort((a, b) => wholeOr(a, 'start', 0) - wholeOr(b, 'start', 0));
  const merged = [];
  for (const range of kept) {
    const previous = merged.at(-1);
    if (
      previous &&
      wholeOr(previous, 'end', 0) + 1 === wholeOr(range, 'start', 0) &&
      (stringField(previous, 'color') ?? '') === (stringField(range, 'color') ?? '')
    ) {
      merged[merged.length - 1] = withEnd(previous, wholeOr(range, 'end', 0));
      continue;
    }
    merged.push(range);
  }
  return merged;
}

function withEnd(range, end) {
  const copy = {};
  for (const key of Object.keys(range)) setMember(copy, key, range[key]);
  copy.end = end;
  return copy;
}

/** The colour of the range holding `pixel`, or "00000000". */
export function pixelColorAt(ranges, pixel) {
  const range = ranges.find(
    (candidate) => wholeOr(candidate, 'start', 0) <= pixel && pixel <= wholeOr(candidate, 'end', -1),
  );
  return range ? (stringField(range, 'color') ?? '') : OFF;
}

/**
 * Controller ID -> look buffer of 4 bytes (red, green, blue, white) per pixel, with the pixel ranges
 * painted in and all other bytes 0. Ranges that do not fit are clipped to the controller.
 */
export function paintPixelLook(controllers, pixelLevels) {
  const look = new Map();
  for (const controller of controllers) {
    const count = member(controller, 'count');
    const id = member(controller, 'id');
    if (!isWholeIn(count, 1, MAX_PIXELS) || typeof id !== 'string' || look.has(id)) continue;
    const buffer = new Uint8Array(count * 4);
    look.set(id, buffer);
    const ranges = member(pixelLevels, id);
    if (!Array.isArray(ranges)) continue;
    for (const range of ranges) {
      const color = member(range, 'color');
      if (!isPixelColor(color)) continue;
      const bytes = pixelColorBytes(color);
      const start = Math.max(wholeOr(range, 'start', 0), 1);
      const end = Math.min(wholeOr(range, 'end', 0), count);
      for (let pixel = start; pixel <= end; ++pixel) buffer.set(bytes, (pixel - 1) * 4);
    }
  }
  return look;
}
