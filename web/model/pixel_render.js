// Rendering pixel effects: where each selected pixel sits in room space, which pixels an effect
// covers, and their colours at a time t. The console renders the same looks for its output, so every
// formula keeps one operation order and rounds halves up.
import { deepEqual, greater, isObject, isWholeIn, lesser, member } from './json.js';
import { paintPixelLook, pixelColorBytes, pixelControllersOf } from './pixel_controllers.js';
import { validateEffect } from './pixel_effects.js';

// Spans below this count as a single point: the selected strips are normalised to 0.5 there, and a
// section's edges are widened by it so that a pixel exactly on an edge is never lost to rounding.
const TINY = 0.00000001;
const HEAD_LENGTH = 0.18;

const clamp01 = (value) => lesser(1, greater(0, value));
const smooth = (e) => e * e * (3 - 2 * e);

function numberAt(object, key, fallback = 0) {
  const value = member(object, key);
  return typeof value === 'number' ? value : fallback;
}

function normalise(value, low, high) {
  return high - low > TINY ? clamp01((value - low) / (high - low)) : 0.5;
}

function pointOf(strip, key) {
  const point = member(strip, key);
  return { x: numberAt(point, 'x'), y: numberAt(point, 'y'), z: numberAt(point, 'z') };
}

const AXES = {
  right: (point) => point.x,
  left: (point) => 1 - point.x,
  down: (point) => point.y,
  up: (point) => 1 - point.y,
  center: (point) => 2 * Math.abs(point.x - 0.5),
  along: (point) => point.along,
  reverse: (point) => 1 - point.along,
};

/**
 * The pixels of the patched map strips whose IDs are among `stripIds`, strip by strip in map order:
 * [{stripId, controllerId, pixels: [{x, y, along, offset}]}].
 */
export function effectPoints(show, stripIds) {
  const strips = member(member(show, 'sanctuaryMap'), 'strips');
  if (!Array.isArray(strips) || !Array.isArray(stripIds)) return [];
  const wanted = new Set(stripIds.filter((id) => typeof id === 'string'));

  const selected = [];
  for (const strip of strips) {
    const id = member(strip, 'id');
    const patch = member(strip, 'patch');
    if (typeof id !== 'string' || !wanted.has(id) || !isObject(patch)) continue;
    const controllerId = member(patch, 'controllerId');
    const first = member(patch, 'first');
    const last = member(patch, 'last');
    if (typeof controllerId !== 'string' || !isWholeIn(first, 1, 4096) || !isWholeIn(last, first, 4096))
      continue;
    selected.push({
      id,
      controllerId,
      first,
      last,
      start: pointOf(strip, 'start'),
      end: pointOf(strip, 'end'),
    });
  }
  if (selected.length === 0) return [];

  const low = { x: Infinity, y: Infinity, z: Infinity };
  const high = { x: -Infinity, y: -Infinity, z: -Infinity };
  for (const strip of selected) {
    for (const p of [strip.start, strip.end]) {
      for (const axis of ['x', 'y', 'z']) {
        low[axis] = lesser(low[axis], p[axis]);
        high[axis] = greater(high[axis], p[axis]);
      }
    }
  }
  // Strips at different heights run "down" from the highest pixel to the lowest; strips all at one
  // height (a floor plan) run it from the front of the room to the back.
  const heightsDiffer = high.z - low.z > TINY;

  return selected.map((strip) => {
    const span = strip.last - strip.first;
    const pixels = [];
    for (let k = 0; k <= span; ++k) {
      const along = span === 0 ? 0.5 : k / span;
      const px = strip.start.x + (strip.end.x - strip.start.x) * along;
      const py = strip.start.y + (strip.end.y - strip.start.y) * along;
      const pz = strip.start.z + (strip.end.z - strip.start.z) * along;
      pixels.push({
        x: normalise(px, low.x, high.x),
        y: heightsDiffer ? 1 - normalise(pz, low.z, high.z) : normalise(py, low.y, high.y),
        along,
        offset: (strip.first - 1 + k) * 4,
      });
    }
    return { stripId: strip.id, controllerId: strip.controllerId, pixels };
  });
}

// Character-code order, the same on every machine (never a locale's collation).
function codeOrder(a, b) {
  if (a < b) return -1;
  return b < a ? 1 : 0;
}

function prepareFromPoints(effect, points) {
  if (!validateEffect(effect)) return { colors: [], controllers: [] };
  const axis = AXES[effect.direction];
  const prepared = {
    type: effect.type,
    colors: effect.colors.map(pixelColorBytes),
    brightness: effect.brightness / 100,
    hasPeriod: Object.hasOwn(effect, 'period'),
    repeat: effect.repeat === true,
    period: numberAt(effect, 'period'),
    hold: numberAt(effect, 'hold'),
    midpoint: numberAt(effect, 'midpoint'),
    softness: numberAt(effect, 'softness'),
    width: numberAt(effect, 'width'),
    spacing: numberAt(effect, 'spacing'),
    trail: numberAt(effect, 'trail'),
    controllers: [],
  };
  const block = numberAt(effect, 'block', 1);
  const [low, high] = Object.hasOwn(effect, 'section')
    ? [effect.section[0] / 100, effect.section[1] / 100]
    : [0, 1];

  let order = points;
  if (effect.type === 'alternate') {
    // Strips take their block colours in the order of their middles along the axis; ties go by strip ID.
    const middle = (strip) => (axis(strip.pixels[0]) + axis(strip.pixels.at(-1))) / 2;
    order = points
      .map((strip) => ({ strip, middle: middle(strip) }))
      .sort((a, b) =>
        a.middle !== b.middle ? codeOrder(a.middle, b.middle) : codeOrder(a.strip.stripId, b.strip.stripId),
      )
      .map(({ strip }) => strip);
  }

  // One set of arrays per controller, in the order the strips first reach it, sized up front: at the
  // largest rig an effect keeps 65,536 pixels.
  const byController = new Map();
  const kept = order.map((strip, i) => {
    if (!byController.has(strip.controllerId))
      byController.set(strip.controllerId, { controllerId: strip.controllerId, count: 0 });
    const target = byController.get(strip.controllerId);
    const colorIndex = Math.floor(i / block) % prepared.colors.length;
    const pixels = [];
    for (const point of strip.pixels) {
      const v = axis(point);
      if (v < low - TINY || v > high + TINY) continue;
      pixels.push(clamp01((v - low) / (high - low)), point.offset);
    }
    target.count += pixels.length / 2;
    return { target, colorIndex, pixels };
  });
  for (const target of byController.values()) {
    target.position = new Float64Array(target.count);
    target.offset = new Uint32Array(target.count);
    target.colorIndex = new Uint8Array(target.count);
    target.count = 0;
  }
  for (const { target, colorIndex, pixels } of kept) {
    for (let k = 0; k < pixels.length; k += 2) {
      target.position[target.count] = pixels[k];
      target.offset[target.count] = pixels[k + 1];
      target.colorIndex[target.count] = colorIndex;
      ++target.count;
    }
  }
  // Controllers whose strips all lie outside the section cover nothing.
  for (const target of byController.values()) {
    if (target.count > 0) prepared.controllers.push(target);
  }
  return prepared;
}

/** An effect with everything that does not depend on time worked out once; an invalid one covers nothing. */
export function prepareEffect(show, effect) {
  if (!validateEffect(effect)) return prepareFromPoints(effect, []);
  return prepareFromPoints(effect, effectPoints(show, member(effect, 'strips')));
}

// The colour fade of a "fade" effect at local time t: the pair of colours and the mix between them.
function fadeStep(effect, t) {
  const k = effect.colors.length;
  const transitions = effect.repeat ? k : k - 1;
  const step = effect.period + effect.hold;
  const total = transitions * step;
  const local = effect.repeat ? t % total : lesser(t, total);
  const c = lesser(transitions - 1, Math.floor(local / step));
  return {
    a: effect.colors[c],
    b: effect.colors[(c + 1) % k],
    m: clamp01((local - c * step) / effect.period),
  };
}

// The mix of one covered pixel at position x and phase f: colours A and B (the first two by default,
// B = A when there is one) and the fraction m.
function pixelMix(effect, x, f, mix) {
  const [first] = effect.colors;
  const second = effect.colors.length > 1 ? effect.colors[1] : first;
  mix.a = first;
  mix.b = second;
  mix.m = 0;
  switch (effect.type) {
    case 'gradient': {
      const midpoint = effect.midpoint / 100;
      if (effect.colors.length === 3) {
        if (x > midpoint) {
          mix.a = effect.colors[1];
          mix.b = effect.colors[2];
          mix.m = (x - midpoint) / (1 - midpoint);
        } else {
          mix.m = x / midpoint;
        }
      } else if (x <= midpoint) {
        mix.m = (x / midpoint) * 0.5;
      } else {
        mix.m = 0.5 + ((x - midpoint) / (1 - midpoint)) * 0.5;
      }
      break;
    }
    case 'wipe': {
      const softness = effect.softness / 100;
      if (f === 0) mix.m = 0;
      else if (f === 1) mix.m = 1;
      else if (softness > 0) mix.m = smooth(clamp01((f * (1 + softness) - x) / softness));
      else mix.m = f >= x ? 1 : 0;
      break;
    }
    case 'wave': {
      const width = effect.width / 100;
      const crest = -width / 2 + (1 + width) * f;
      mix.m = smooth(clamp01(1 - (Math.abs(x - crest) * 2) / width));
      break;
    }
    case 'chase': {
      const v = (x - f) * effect.spacing;
      let d = v - Math.floor(v);
      if (d >= 1) d = 0; // a tiny negative v rounds up to 1; the fractional part stays below 1
      const tail = (effect.trail / 100) * 0.82;
      if (d < HEAD_LENGTH) mix.m = smooth(d / HEAD_LENGTH);
      else if (tail > 0) mix.m = smooth(clamp01(1 - (d - HEAD_LENGTH) / tail));
      break;
    }
    default:
      break;
  }
  return mix;
}

// (A + (B − A) × m) × brightness, halves rounded up, for each of the four bytes.
function writeMix(buffer, offset, a, b, m, brightness) {
  for (let i = 0; i < 4; ++i)
    buffer[offset + i] = lesser(255, greater(0, Math.round((a[i] + (b[i] - a[i]) * m) * brightness)));
}

function mixBytes({ a, b, m }, brightness) {
  const bytes = new Uint8Array(4);
  writeMix(bytes, 0, a, b, m, brightness);
  return bytes;
}

function paintEffect(effect, look, t, writable, painted) {
  if (effect.controllers.length === 0 || effect.colors.length === 0) return;
  if (!(t >= 0)) t = 0;
  let f = 0;
  if (effect.hasPeriod) f = effect.repeat ? (t % effect.period) / effect.period : clamp01(t / effect.period);

  // Solid, alternating and fading colours are the same for every pixel of a block: their bytes are
  // worked out once per frame.
  let blocks;
  if (effect.type === 'solid' || effect.type === 'alternate') {
    blocks = effect.colors.map((color) => mixBytes({ a: color, b: color, m: 0 }, effect.brightness));
  } else if (effect.type === 'fade') {
    const faded = mixBytes(fadeStep(effect, t), effect.brightness);
    blocks = effect.colors.map(() => faded);
  }
  const mix = { a: effect.colors[0], b: effect.colors[0], m: 0 };
  const paint = (buffer, controller, k) => {
    const offset = controller.offset[k];
    if (blocks) {
      buffer.set(blocks[controller.colorIndex[k]], offset);
    } else {
      pixelMix(effect, controller.position[k], f, mix);
      writeMix(buffer, offset, mix.a, mix.b, mix.m, effect.brightness);
    }
  };
  for (const controller of effect.controllers) {
    if (!look.has(controller.controllerId)) continue;
    const buffer = writable(controller.controllerId);
    if (!painted) {
      for (let k = 0; k < controller.count; ++k) {
        if (controller.offset[k] + 4 <= buffer.length) paint(buffer, controller, k);
      }
      continue;
    }
    if (!painted.has(controller.controllerId))
      painted.set(controller.controllerId, new Uint8Array(buffer.length / 4));
    const mask = painted.get(controller.controllerId);
    for (let k = controller.count - 1; k >= 0; --k) {
      const offset = controller.offset[k];
      if (offset + 4 > buffer.length || mask[offset / 4]) continue;
      mask[offset / 4] = 1;
      paint(buffer, controller, k);
    }
  }
}

/**
 * Paints the effect at its local time t (ms; negative counts as 0) into the look (controller ID ->
 * Uint8Array). Controllers missing from the look and offsets past a buffer's end are left alone.
 * `writable(id)` hands out the buffer to change (a renderer copies its base there first).
 */
export function renderEffect(effect, look, t, writable = (id) => look.get(id)) {
  paintEffect(effect, look, t, writable, undefined);
}

/**
 * The colours of a cue's pixels over time: its static pixel ranges (`paintPixelLook`) with its effects
 * on top. Returns t (ms) -> Map of controller ID -> Uint8Array. Effects run in order of their `start`;
 * one that has not started yet, and every later one, leaves the look alone; one that has ended holds
 * its last frame. The base look is never modified.
 */
export function createPixelRenderer(show, pixelLevels, effects) {
  const base = paintPixelLook(pixelControllersOf(show), pixelLevels);
  const list = Array.isArray(effects) ? [...effects] : [];
  // Stable: effects that start together keep their list order, so the later one paints on top.
  list.sort((a, b) => codeOrder(numberAt(a, 'start'), numberAt(b, 'start')));
  // Effects of one cue usually share their strip selection; their points are worked out once.
  const pointsBySelection = [];
  const prepared = list.map((effect) => {
    const strips = member(effect, 'strips') ?? null;
    let known = pointsBySelection.find((entry) => deepEqual(entry.strips, strips));
    if (!known) {
      known = { strips, points: effectPoints(show, strips) };
      pointsBySelection.push(known);
    }
    return {
      effect: prepareFromPoints(effect, known.points),
      start: numberAt(effect, 'start'),
      end: numberAt(effect, 'end', Infinity),
    };
  });
  if (prepared.length === 0) return () => base;

  return (t) => {
    const look = new Map(base);
    const copied = new Set();
    const writable = (id) => {
      if (!copied.has(id)) {
        look.set(id, base.get(id).slice());
        copied.add(id);
      }
      return look.get(id);
    };
    // Sorted by start: the effects that have started are a prefix.
    let started = 0;
    while (started < prepared.length && prepared[started].start <= t) ++started;
    // Visiting the started effects from the last one back, each pixel only while nobody painted it
    // yet, gives the look of painting them all in order but works every pixel out once.
    const painted = started > 1 ? new Map() : undefined;
    for (let i = started - 1; i >= 0; --i) {
      const { effect, start, end } = prepared[i];
      paintEffect(effect, look, lesser(t, end) - start, writable, painted);
    }
    return look;
  };
}
