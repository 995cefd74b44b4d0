// The colour wheel's arithmetic: the selection's current colour read from its red, green and blue
// channels, and a colour written back to every one of them whatever their resolution or direction.
import { member } from '../../model/json.js';
import { channelMaxValue, readChannelValue } from '../../model/channel_values.js';

/** @typedef {import('./channel_controls.js').Control} Control */
/** @typedef {import('./channel_controls.js').Target} Target */

const PRIMARIES = ['red', 'green', 'blue'];

/** The colour controls' targets by primary; fine slots never count. @param {Control[]} controls */
export function colorTargets(controls) {
  /** @type {Record<string, Target[]>} */
  const targets = { red: [], green: [], blue: [] };
  for (const control of controls) {
    if (control.fine || !PRIMARIES.includes(control.role)) continue;
    targets[control.role].push(...control.targets);
  }
  return targets;
}

/** @param {Record<string, Target[]>} targets */
export const hasColorTools = (targets) => PRIMARIES.some((primary) => targets[primary].length > 0);

/** A target's value on 0–255, mirrored when the channel is inverted. @param {Target} target */
export function targetByte(target) {
  const max = channelMaxValue(target.base);
  const full = readChannelValue(target.profile, target.slot, target.levels);
  const byte = Math.round((full * 255) / max);
  return member(target.channel, 'inverted') === true ? 255 - byte : byte;
}

/** @param {Record<string, Target[]>} targets */
export function currentColor(targets) {
  const rgb = PRIMARIES.map((primary) => (targets[primary][0] ? targetByte(targets[primary][0]) : 0));
  const mixed = PRIMARIES.some((primary) =>
    targets[primary].some((target) => targetByte(target) !== targetByte(targets[primary][0])),
  );
  return { red: rgb[0], green: rgb[1], blue: rgb[2], mixed };
}

/** @param {number} red @param {number} green @param {number} blue 0–255 @param {number} rememberedHue */
export function rgbToHsv(red, green, blue, rememberedHue = 0) {
  const r = red / 255;
  const g = green / 255;
  const b = blue / 255;
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const delta = max - min;
  const saturation = max === 0 ? 0 : delta / max;
  let hue = rememberedHue;
  if (delta > 0 && saturation > 0) {
    if (max === r) hue = 60 * (((g - b) / delta) % 6);
    else if (max === g) hue = 60 * ((b - r) / delta + 2);
    else hue = 60 * ((r - g) / delta + 4);
    if (hue < 0) hue += 360;
  }
  return { hue, saturation, value: max };
}

/**
 * The wheel's position for the current colour. Black and greys have no hue or saturation of their
 * own; the remembered ones keep the wheel where the user left it, so that dimming to black and back
 * returns the same colour.
 * @param {{ red: number, green: number, blue: number }} color @param {{ hue: number, saturation: number }} memory
 */
export function wheelPosition(color, memory) {
  const hsv = rgbToHsv(color.red, color.green, color.blue, memory.hue);
  return hsv.value === 0 ? { ...hsv, saturation: memory.saturation } : hsv;
}

/** Each component rounded to 0–255. @param {number} hue degrees @param {number} saturation @param {number} value 0–1 */
export function hsvToRgb(hue, saturation, value) {
  const h = (((hue % 360) + 360) % 360) / 60;
  const c = value * saturation;
  const x = c * (1 - Math.abs((h % 2) - 1));
  const m = value - c;
  const [r, g, b] =
    h < 1
      ? [c, x, 0]
      : h < 2
        ? [x, c, 0]
        : h < 3
          ? [0, c, x]
          : h < 4
            ? [0, x, c]
            : h < 5
              ? [x, 0, c]
              : [c, 0, x];
  const byte = (component) => Math.max(0, Math.min(255, Math.round((component + m) * 255)));
  return { red: byte(r), green: byte(g), blue: byte(b) };
}

/**
 * The new level arrays for a colour, by fixture id; each target gets its component scaled to its
 * own maximum and mirrored when inverted.
 * @param {Record<string, Target[]>} targets
 * @param {{ red: number, green: number, blue: number }} color
 * @param {(target: Target, full: number, levels: number[]) => void} writeFull
 */
export function writeColor(targets, color, writeFull) {
  /** @type {Map<string, number[]>} */
  const written = new Map();
  for (const primary of PRIMARIES) {
    for (const target of targets[primary]) {
      const levels = written.get(target.fixture.id) ?? target.levels.slice();
      const max = channelMaxValue(target.base);
      const full = Math.round((color[primary] * max) / 255);
      writeFull(target, member(target.channel, 'inverted') === true ? max - full : full, levels);
      written.set(target.fixture.id, levels);
    }
  }
  return written;
}

/** "#" and six upper-case hex digits. @param {{ red: number, green: number, blue: number }} color */
export const colorHex = (color) =>
  `#${[color.red, color.green, color.blue]
    .map((part) => part.toString(16).padStart(2, '0'))
    .join('')
    .toUpperCase()}`;

/** @param {string} hex "#RRGGBB" */
export function parseHex(hex) {
  const match = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(hex);
  return match
    ? { red: parseInt(match[1], 16), green: parseInt(match[2], 16), blue: parseInt(match[3], 16) }
    : null;
}

/**
 * The recent-colour list after applying `hex`: added to the front, upper-cased, at most eight,
 * unless it already leads the list or is one of the presets.
 * @param {string[]} recent @param {string} hex @param {unknown[]} presets
 */
export function addRecentColor(recent, hex, presets) {
  const color = hex.toUpperCase();
  if (
    recent[0] === color ||
    presets.some((preset) => typeof preset === 'string' && preset.toUpperCase() === color)
  )
    return recent;
  return [color, ...recent.filter((entry) => entry !== color)].slice(0, 8);
}
