// What the transports send: one 512-slot buffer per DMX universe and one byte buffer per pixel
// controller, with the grand master and blackout applied; and the live preview the map view draws from
// the same output. The bytes are the console's, byte for byte.
import { arrayField, isObject, isWholeIn, member, stringField } from '../model/json.js';
import { UNIVERSE_SIZE } from '../model/occupancy.js';
import { ShowPlan } from './show_plan.js';

export const UNIVERSE_SLOTS = UNIVERSE_SIZE;
const MAX_STRIP_PIXEL = 1 << 20;

/**
 * @typedef {import('./show_plan.js').LevelMap} LevelMap
 * @typedef {import('./show_plan.js').ProfilePlan} ProfilePlan
 * @typedef {Map<number, Uint8Array>} UniverseFrames universe number -> 512 levels, slot k is address k + 1
 * @typedef {Map<string, Uint8Array>} PixelFrames controller ID -> count x bytes per pixel
 * @typedef {Map<string, Uint8Array>} PixelLook controller ID -> 4 bytes (red, green, blue, white) per pixel
 */

/**
 * @param {ProfilePlan} profile @param {number[]} levels @param {number} master @param {boolean} blackout
 * @param {Uint8Array} frame @param {number} offset
 */
function applyMasterAndBlackout(profile, levels, master, blackout, frame, offset) {
  const count = profile.channels.length;
  const active = new Array(count);
  let hasIntensity = false;
  for (let i = 0; i < count; i += 1) {
    active[i] = profile.active(i, levels);
    hasIntensity = hasIntensity || active[i].intensity;
  }
  for (let i = 0; i < count; i += 1) {
    const facts = active[i];
    const channel = profile.channels[i];
    if (blackout && facts.blackout >= 0) {
      // The blackout byte in the coarse slot, zeros in the fine slots.
      profile.write(i, facts.blackout * 256 ** channel.fine.length, frame, offset);
      continue;
    }
    if (!facts.intensity && (hasIntensity || !facts.color)) continue;
    const off = facts.inverted ? channel.maxValue : 0;
    const value = blackout ? off : Math.round(off + ((profile.read(i, levels) - off) * master) / 100);
    profile.write(i, value, frame, offset);
  }
}

/**
 * Every universe of the show with each fixture's levels at its address; below master 100, or in
 * blackout, intensity channels (colour channels of fixtures without intensity) are scaled towards off,
 * and channels with a blackout level take it in blackout.
 * @param {ShowPlan} plan @param {LevelMap} levels @param {number} master 0 to 100 @param {boolean} blackout
 * @returns {UniverseFrames}
 */
export function buildUniverseFrames(plan, levels, master, blackout) {
  /** @type {UniverseFrames} */
  const frames = new Map();
  for (const universe of plan.universes)
    if (!frames.has(universe)) frames.set(universe, new Uint8Array(UNIVERSE_SLOTS));
  const untouched = master >= 100 && !blackout;
  for (const fixture of plan.fixtures) {
    const frame = frames.get(fixture.universe);
    if (frame === undefined || fixture.address === 0) continue;
    const fixtureLevels = ShowPlan.levelsOf(fixture, levels);
    const offset = fixture.address - 1;
    const fits = Math.min(fixtureLevels.length, UNIVERSE_SLOTS - offset);
    for (let i = 0; i < fits; i += 1) frame[offset + i] = fixtureLevels[i];
    if (untouched) continue;
    applyMasterAndBlackout(fixture.profile, fixtureLevels, master, blackout, frame, offset);
  }
  return frames;
}

/**
 * Each controller's look bytes in its own format (3 or 4 a pixel), scaled by the master; all zeros in
 * blackout.
 * @param {ShowPlan} plan @param {PixelLook} look @param {number} master @param {boolean} blackout
 * @returns {PixelFrames}
 */
export function buildPixelFrames(plan, look, master, blackout) {
  const scale = new Uint8Array(256);
  for (let byte = 0; byte < 256; byte += 1) scale[byte] = Math.round((byte * master) / 100);
  /** @type {PixelFrames} */
  const frames = new Map();
  for (const controller of plan.controllers) {
    const width = controller.bytesPerPixel;
    const frame = new Uint8Array(controller.count * width);
    frames.set(controller.id, frame);
    const bytes = blackout ? undefined : look.get(controller.id);
    if (bytes === undefined) continue;
    const pixels = Math.min(controller.count, Math.floor(bytes.length / 4));
    for (let p = 0; p < pixels; p += 1) {
      for (let b = 0; b < width; b += 1) frame[p * width + b] = scale[bytes[p * 4 + b]];
    }
  }
  return frames;
}

/**
 * The colour a strip shows, averaged over at most 32 segments from its first pixel to its last: each
 * segment's red, green and blue, with white added to each for 4-byte pixels.
 * @param {ArrayLike<number>} controllerBytes @param {number} first 1-based @param {number} last
 * @param {number} bytesPerPixel
 * @returns {number[][]}
 */
export function stripSegments(controllerBytes, first, last, bytesPerPixel) {
  /** @type {number[][]} */
  const segments = [];
  if (first < 1 || last < first) return segments;
  const n = last - first + 1;
  const s = Math.min(n, 32);
  const byteAt = (/** @type {number} */ index) =>
    index < controllerBytes.length ? controllerBytes[index] : 0;
  for (let u = 0; u < s; u += 1) {
    const from = first - 1 + Math.floor((n * u) / s);
    const to = first - 1 + Math.floor((n * (u + 1)) / s);
    const sums = [0, 0, 0];
    for (let pixel = from; pixel < to; pixel += 1) {
      const base = pixel * bytesPerPixel;
      const white = bytesPerPixel === 4 ? byteAt(base + 3) : 0;
      for (let c = 0; c < 3; c += 1) sums[c] += Math.min(255, byteAt(base + c) + white);
    }
    const pixels = to - from;
    segments.push(sums.map((sum) => Math.round(sum / pixels)));
  }
  return segments;
}

/** @param {unknown} show */
function mapStrips(show) {
  return arrayField(member(show, 'sanctuaryMap'), 'strips');
}

/** @param {unknown} show @param {string} fixtureId */
function hiddenOnMap(show, fixtureId) {
  return member(member(member(member(show, 'sanctuaryMap'), 'fixtures'), fixtureId), 'hidden') === true;
}

/**
 * Whether the show's map has a strip with a `patch`, so the preview needs pixel frames.
 * @param {unknown} show
 */
export function hasPatchedStrip(show) {
  return (mapStrips(show) ?? []).some((strip) => isObject(strip) && Object.hasOwn(strip, 'patch'));
}

/** @param {Record<string, any>} object @param {string} key @param {unknown} value */
function put(object, key, value) {
  Object.defineProperty(object, key, { value, writable: true, enumerable: true, configurable: true });
}

/**
 * The live preview sample of a set of frames: `values` (fixture ID -> the bytes of its addresses, for
 * fixtures not hidden on the map) and `strips` (strip ID -> segment colours of each patched strip).
 * @param {ShowPlan} plan @param {UniverseFrames} frames @param {PixelFrames | undefined} pixelFrames
 */
export function previewSample(plan, frames, pixelFrames) {
  /** @type {Record<string, number[]>} */
  const values = {};
  for (const fixture of plan.fixtures) {
    if (hiddenOnMap(plan.show, fixture.id)) continue;
    const frame = frames.get(fixture.universe);
    if (frame === undefined || fixture.address === 0) continue;
    const first = fixture.address - 1;
    const end = Math.min(first + fixture.profile.channels.length, UNIVERSE_SLOTS);
    put(values, fixture.id, Array.from(frame.subarray(first, end)));
  }
  /** @type {Record<string, number[][]>} */
  const strips = {};
  const mapped = mapStrips(plan.show);
  if (mapped && pixelFrames) {
    for (const strip of mapped) {
      const patch = member(strip, 'patch');
      const id = patch !== undefined ? stringField(strip, 'id') : undefined;
      if (id === undefined || !isObject(patch)) continue;
      const controllerId = stringField(patch, 'controllerId');
      const first = member(patch, 'first');
      const last = member(patch, 'last');
      const controller = controllerId !== undefined ? plan.findController(controllerId) : undefined;
      const frame = controller ? pixelFrames.get(controller.id) : undefined;
      if (
        !isWholeIn(first, 1, MAX_STRIP_PIXEL) ||
        !isWholeIn(last, 1, MAX_STRIP_PIXEL) ||
        !controller ||
        !frame
      )
        continue;
      put(strips, id, stripSegments(frame, first, last, controller.bytesPerPixel));
    }
  }
  return { values, strips };
}

/**
 * The part of a show that map viewers draw: its `fixtures`, `profiles` and `sanctuaryMap`.
 * @param {unknown} show
 */
export function rigOf(show) {
  /** @type {Record<string, unknown>} */
  const rig = {};
  for (const key of ['fixtures', 'profiles', 'sanctuaryMap']) {
    const value = member(show, key);
    if (value !== undefined) rig[key] = value;
  }
  return rig;
}
