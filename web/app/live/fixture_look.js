// What a fixture's light looks like on the stage drawing for a set of channel values: its colour,
// its intensity (0–1) and its beam angle. The meters use the simpler display colour instead.
import {
  channelMaxValue,
  profileChannels,
  readChannelValue,
  resolveChannel,
} from '../../model/channel_values.js';

/** @typedef {import('../../types.js').Profile} Profile */
/** @typedef {import('../../types.js').ProfileChannel} ProfileChannel */
/** @typedef {import('../../types.js').Beam} Beam */
/** @typedef {import('../../types.js').FixturePlacement} FixturePlacement */

/** @type {Record<string, [number, number, number]>} */
const ROLE_COLORS = {
  red: [1, 0, 0],
  green: [0, 1, 0],
  blue: [0, 0, 1],
  white: [1, 1, 1],
  amber: [1, 0.55, 0.08],
  lime: [0.5, 1, 0.22],
  uv: [0.38, 0, 1],
};
const WARM_WHITE = [1, 0.79, 0.58];
/** @type {Record<string, [number, number, number]>} */
const WHEEL_COLORS = {
  ...ROLE_COLORS,
  orange: [1, 0.3, 0],
  yellow: [1, 1, 0],
  cyan: [0, 1, 1],
  magenta: [1, 0, 1],
  purple: [0.55, 0, 1],
  pink: [1, 0.25, 0.55],
  open: [1, 1, 1],
};
const CLOSED = /\b(closed?|blackout|shutter off|lamp off|light off)\b/i;
const DEFAULT_BEAM = 30;

/** @param {number} hue 0–1 @param {number} saturation 0–1 */
function hueColor(hue, saturation) {
  const h6 = (((hue % 1) + 1) % 1) * 6;
  const x = 1 - Math.abs((h6 % 2) - 1);
  const [r, g, b] =
    h6 < 1
      ? [1, x, 0]
      : h6 < 2
        ? [x, 1, 0]
        : h6 < 3
          ? [0, 1, x]
          : h6 < 4
            ? [0, x, 1]
            : h6 < 5
              ? [x, 0, 1]
              : [1, 0, x];
  return [1 - saturation * (1 - r), 1 - saturation * (1 - g), 1 - saturation * (1 - b)];
}

/** @param {ProfileChannel} channel @param {number} value */
function rangeAt(channel, value) {
  const ranges = Array.isArray(channel?.ranges) ? channel.ranges : [];
  return (
    ranges.find(
      (range) =>
        Number.isFinite(range?.min) &&
        Number.isFinite(range?.max) &&
        range.min <= value &&
        value <= range.max,
    ) ?? null
  );
}

/**
 * The beam angle of a profile's optics at a zoom fraction, or the placement's own lens angle when it
 * fits them.
 * @param {Beam} beam @param {number | null} zoom @param {unknown} lensAngle
 */
export function beamAngle(beam, zoom, lensAngle) {
  const variable = beam?.type === 'variable';
  const ranged = variable && Number.isFinite(beam.min) && Number.isFinite(beam.max);
  if (
    typeof lensAngle === 'number' &&
    lensAngle > 0 &&
    lensAngle <= 180 &&
    (!ranged || (lensAngle >= beam.min && lensAngle <= beam.max))
  )
    return lensAngle;
  if (beam?.type === 'fixed' && Number.isFinite(beam.angle)) return beam.angle;
  if (ranged) return zoom !== null ? beam.min + zoom * (beam.max - beam.min) : (beam.min + beam.max) / 2;
  return DEFAULT_BEAM;
}

/**
 * @param {Profile} profile
 * @param {ArrayLike<number>} levels the fixture's output bytes
 * @param {FixturePlacement} [placement] its map entry, for the lens angle
 * @returns {{ color: string, intensity: number, angle: number }}
 */
export function fixtureLook(profile, levels, placement) {
  const channels = profileChannels(profile);
  let mix = [0, 0, 0];
  let hasMix = false;
  let intensity = null;
  let zoom = null;
  let hue = null;
  let saturation = null;
  /** @type {number[] | null} */
  let wheel = null;
  let shutter = false;
  let closed = false;
  for (let index = 0; index < channels.length; index += 1) {
    const channel = resolveChannel(profile, index, levels) ?? channels[index];
    const raw = readChannelValue(profile, index, levels);
    const full = channelMaxValue(channel);
    const fraction = channel?.inverted ? 1 - raw / full : raw / full;
    const role = channel?.role;
    const name = String(channel?.name ?? '').toLowerCase();
    if (ROLE_COLORS[role]) {
      const tint = role === 'white' && name.includes('warm') ? WARM_WHITE : ROLE_COLORS[role];
      mix = mix.map((part, k) => part + fraction * tint[k]);
      hasMix = true;
    } else if (role === 'intensity' || role === 'relay') {
      intensity = Math.max(intensity ?? 0, fraction);
    } else if (role === 'zoom') {
      if (zoom === null) zoom = fraction;
    } else if (name === 'hue') {
      hue = fraction;
    } else if (name === 'saturation') {
      saturation = fraction;
    } else if (role === 'color-wheel') {
      const label = String(rangeAt(channel, raw)?.name ?? '')
        .trim()
        .toLowerCase()
        .replace(/^colou?r:\s*/, '');
      if (WHEEL_COLORS[label]) wheel = WHEEL_COLORS[label];
    } else if (role === 'shutter') {
      shutter = true;
      const range = rangeAt(channel, raw);
      if (range && CLOSED.test(String(range.name ?? ''))) closed = true;
    }
  }
  let color = hasMix ? mix : hue !== null ? hueColor(hue, saturation ?? 1) : [1, 0.92, 0.8];
  if (wheel) color = hasMix ? color.map((part, k) => part * wheel[k]) : wheel.slice();
  const brightest = Math.min(1, Math.max(...color));
  const lit = intensity ?? (hasMix || shutter || hue !== null || wheel ? 1 : 0);
  const peak = Math.max(...color);
  const scaled = peak > 0 ? color.map((part) => Math.round((part / peak) * 255)) : [255, 235, 204];
  return {
    color: `rgb(${scaled.join(',')})`,
    intensity: closed ? 0 : brightest * lit,
    angle: beamAngle(profile?.beam, zoom, placement?.lensAngle),
  };
}
