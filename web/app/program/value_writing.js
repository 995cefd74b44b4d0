// Writing one control's value to every fixture it stands for. Fixtures differ: one dimmer may be
// inverted, one wash may use 16-bit channels, one shutter may put "Open" at another DMX range, so
// the value is carried over by meaning, not copied byte for byte.
import { arrayField, member, textField } from '../../model/json.js';
import {
  channelMaxValue,
  isVariableOption,
  optionValue,
  readChannelValue,
} from '../../model/channel_values.js';

/** @typedef {import('./channel_controls.js').Target} Target */
/** @typedef {import('../../types.js').ChannelOption} ChannelOption */

const LEAVE_ALONE_ROLES = new Set(['other', 'shutter', 'gobo', 'color-wheel']);
const OPEN_WORDS = /^(?:(?:shutter|strobe|lamp|light) )?(?:open|on)(?: shutter)?$/;
const CLOSED_WORDS = /^(?:(?:shutter|strobe|lamp|light) )?(?:closed|close|off|blackout)(?: shutter)?$/;

/** @param {unknown} channel @returns {ChannelOption[]} */
export const rangesOf = (channel) =>
  (arrayField(channel, 'ranges') ?? []).filter(
    (range) => Number.isFinite(member(range, 'min')) && Number.isFinite(member(range, 'max')),
  );

/** @param {unknown} channel */
const isShutterChannel = (channel) =>
  textField(channel, 'role') === 'shutter' || /strobe|shutter/i.test(textField(channel, 'name'));

/**
 * A range's name for matching across fixtures. On shutters, the many ways of saying open and
 * closed are one name each.
 * @param {unknown} channel @param {unknown} range
 */
export function rangeKey(channel, range) {
  const words = textField(range, 'name')
    .toLowerCase()
    .replace(/[^\p{L}\p{N}]+/gu, ' ')
    .trim();
  if (isShutterChannel(channel)) {
    if (OPEN_WORDS.test(words)) return 'open';
    if (CLOSED_WORDS.test(words)) return 'closed';
  }
  return words;
}

/**
 * Each range of a channel with its key and its position among ranges of the same key.
 * @param {unknown} channel
 * @returns {{ range: ChannelOption, key: string, occurrence: number }[]}
 */
export function keyedRanges(channel) {
  const known = channel && typeof channel === 'object' ? keyedCache.get(channel) : undefined;
  if (known) return known;
  const list = computeKeyedRanges(channel);
  if (channel && typeof channel === 'object') keyedCache.set(channel, list);
  return list;
}

/** Profiles are replaced, never changed in place, so a channel's ranges can be kept. */
const keyedCache = new WeakMap();

/** @param {unknown} channel */
function computeKeyedRanges(channel) {
  /** @type {Map<string, number>} */
  const counts = new Map();
  return rangesOf(channel).map((range) => {
    const key = rangeKey(channel, range);
    const occurrence = counts.get(key) ?? 0;
    counts.set(key, occurrence + 1);
    return { range, key, occurrence };
  });
}

/** The target channel's range matching a source range of the given key and occurrence. */
export function matchingRange(channel, key, occurrence) {
  const same = keyedRanges(channel).filter((entry) => entry.key === key);
  if (same.length === 0) return null;
  return (
    (same.length === 1 ? same[0] : (same.find((entry) => entry.occurrence === occurrence) ?? null))?.range ??
    null
  );
}

/**
 * The full value the target gets when the source holds `full`; null leaves the target unchanged.
 * @param {Target} source @param {Target} target @param {number} full the source's full value
 * @returns {number | null}
 */
export function convertFullValue(source, target, full) {
  if (source === target) return full;
  const sourceMax = source.max;
  const targetMax = target.max;
  const flip = source.inverted !== target.inverted;
  const sourceRanges = keyedRanges(source.channel);
  if (source.relay || sourceRanges.length === 0) {
    // Plain channels take the coarse byte as it stands, mirrored between normal and inverted.
    const coarse = Math.floor(full / ((sourceMax + 1) / 256));
    const byte = flip ? 255 - coarse : coarse;
    return byte * ((targetMax + 1) / 256);
  }
  const held = sourceRanges.find((entry) => entry.range.min <= full && full <= entry.range.max);
  const match = held ? matchingRange(target.channel, held.key, held.occurrence) : null;
  if (held && match) {
    const width = held.range.max - held.range.min;
    const position = width === 0 ? 0 : (full - held.range.min) / width;
    return Math.round(match.min + position * (match.max - match.min));
  }
  if (rangesOf(target.channel).length > 0 && LEAVE_ALONE_ROLES.has(target.role)) return null;
  const scaled = Math.round((full * targetMax) / sourceMax);
  return flip ? targetMax - scaled : scaled;
}

/**
 * The new level arrays after a control is set to a coarse byte, by fixture id. Fixtures that do
 * not change are left out.
 * @param {import('./channel_controls.js').Control} control
 * @param {number} byte 0–255
 * @param {(target: Target, full: number, levels: number[]) => void} writeFull
 */
export function writeControlValue(control, byte, writeFull) {
  const [first] = control.targets;
  const firstLevels = first.levels.slice();
  firstLevels[first.slot] = Math.max(0, Math.min(255, Math.round(byte)));
  const full = first.fine
    ? firstLevels[first.slot]
    : readChannelValue(first.profile, first.slot, firstLevels);
  /** @type {Map<string, number[]>} */
  const written = new Map();
  for (const target of control.targets) {
    const levels = written.get(target.fixture.id) ?? target.levels.slice();
    if (target === first) levels[first.slot] = firstLevels[first.slot];
    else {
      const carried = convertFullValue(first, target, full);
      if (carried === null) continue;
      if (target.relay) levels[target.slot] = carried >= 128 ? 255 : 0;
      else writeFull(target, carried, levels);
    }
    written.set(target.fixture.id, levels);
  }
  return written;
}

/**
 * The range options of a control, merged across its targets by range key and occurrence.
 * @param {import('./channel_controls.js').Control} control
 */
export function rangeOptions(control) {
  /** @type {Map<string, { id: string, name: string, variable: boolean, bindings: { target: Target, range: ChannelOption }[] }>} */
  const options = new Map();
  for (const target of control.targets) {
    for (const { range, key, occurrence } of keyedRanges(target.channel)) {
      const id = `${key}#${occurrence}`;
      let option = options.get(id);
      if (!option) {
        option = { id, name: textField(range, 'name'), variable: isVariableOption(range), bindings: [] };
        options.set(id, option);
      }
      if (!option.bindings.some((binding) => binding.target === target))
        option.bindings.push({ target, range });
    }
  }
  return [...options.values()].map((option) => {
    const active =
      option.bindings.length === control.targets.length &&
      option.bindings.every(({ target, range }) => {
        const full = target.fine
          ? target.levels[target.slot]
          : readChannelValue(target.profile, target.slot, target.levels);
        return range.min <= full && full <= range.max;
      });
    return { ...option, active };
  });
}

/**
 * The new level arrays when an option is chosen (each target's range minimum) or, for a variable
 * option, when its level slider sits at `fraction`.
 * @param {{ bindings: { target: Target, range: ChannelOption }[] }} option
 * @param {number | null} fraction
 * @param {(target: Target, full: number, levels: number[]) => void} writeFull
 */
export function writeOption(option, fraction, writeFull) {
  /** @type {Map<string, number[]>} */
  const written = new Map();
  for (const { target, range } of option.bindings) {
    const levels = written.get(target.fixture.id) ?? target.levels.slice();
    writeFull(target, fraction === null ? range.min : optionValue(range, fraction), levels);
    written.set(target.fixture.id, levels);
  }
  return written;
}
