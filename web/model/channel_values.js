// The channel value helpers every reader of levels goes through: a channel's full value over its
// coarse and fine bytes, the definition a switch puts in force, and whether a channel jumps or fades.
import { arrayField, hasMember, isObject, isWholeIn, member, textField } from './json.js';

const COLOR_ROLES = new Set(['red', 'green', 'blue', 'white', 'amber', 'lime', 'uv']);
const SNAPPING_ROLES = new Set(['shutter', 'gobo', 'color-wheel', 'relay', 'other']);
const PROGRAM_MODES = new Set(['shown', 'advanced', 'hidden']);

/** Scaled by the master when a fixture has no intensity channel. @param {string} role */
export const isColorRole = (role) => COLOR_ROLES.has(role);
/** They jump unless `snap` says otherwise. @param {string} role */
export const isSnappingRole = (role) => SNAPPING_ROLES.has(role);
/** "shown", "advanced" or "hidden". @param {unknown} mode */
export const isProgramMode = (mode) => typeof mode === 'string' && PROGRAM_MODES.has(mode);

// Up to three fine entries exist in a valid profile; more are ignored so that arithmetic on
// unchecked data stays within 32 bits.
const MAX_FINE = 3;
const MAX_SLOT = 4294967295;

/** @param {ArrayLike<number>} levels @param {number} slot */
const levelAt = (levels, slot) => (slot < levels.length ? levels[slot] : 0);

/**
 * The index a `fine` entry, a switch master or a track slot names, when it is a whole number that
 * can index anything at all.
 * @param {unknown} entry
 * @returns {number | undefined}
 */
export const slotIndex = (entry) => (isWholeIn(entry, 0, MAX_SLOT) ? entry : undefined);

//// Full values are whole numbers up to 4,294,967,295 (32-bit channels), exact in a double. Levels are
// one byte per slot; slots outside `levels` read as 0 and are not written.

/**
 * The profile's `channels`, or an empty list.
 * @param {unknown} profile
 * @returns {any[]}
 */
export function profileChannels(profile) {
  return arrayField(profile, 'channels') ?? [];
}

/** @param {unknown} channel */
function fineOf(channel) {
  return arrayField(channel, 'fine');
}

/**
 * Per slot, whether any channel's `fine` list names it.
 * @param {unknown} profile
 * @returns {boolean[]}
 */
export function fineSlots(profile) {
  const channels = profileChannels(profile);
  const slots = channels.map(() => false);
  for (const channel of channels) {
    for (const entry of fineOf(channel) ?? []) {
      const slot = slotIndex(entry);
      if (slot !== undefined && slot < slots.length) slots[slot] = true;
    }
  }
  return slots;
}

/**
 * 256^(1 + number of fine indices) - 1.
 * @param {unknown} channel
 */
export function channelMaxValue(channel) {
  const fine = fineOf(channel);
  return 256 ** (1 + (fine ? Math.min(fine.length, MAX_FINE) : 0)) - 1;
}

/**
 * The channel's full value: its own level, then each fine slot's level as a lower byte.
 * @param {unknown} profile
 * @param {number} index
 * @param {ArrayLike<number>} levels
 * @param {number} [offset] where the fixture's first slot sits in `levels`
 */
export function readChannelValue(profile, index, levels, offset = 0) {
  const channels = profileChannels(profile);
  if (index >= channels.length) return 0;
  let value = levelAt(levels, offset + index);
  const fine = fineOf(channels[index]) ?? [];
  for (const entry of fine.slice(0, MAX_FINE)) {
    const slot = slotIndex(entry);
    value = value * 256 + (slot !== undefined ? levelAt(levels, offset + slot) : 0);
  }
  return value;
}

/**
 * Writes a full value (clamped to the channel's maximum) into the channel's coarse and fine slots.
 * @param {unknown} profile
 * @param {number} index
 * @param {number} value
 * @param {number[] | Uint8Array} levels changed in place
 * @param {number} [offset]
 */
export function writeChannelValue(profile, index, value, levels, offset = 0) {
  const channels = profileChannels(profile);
  if (index >= channels.length) return;
  let rest = Math.min(value, channelMaxValue(channels[index]));
  const fine = (fineOf(channels[index]) ?? []).slice(0, MAX_FINE);
  for (let k = fine.length - 1; k >= 0; k -= 1) {
    const slot = slotIndex(fine[k]);
    if (slot !== undefined && offset + slot < levels.length) levels[offset + slot] = rest % 256;
    rest = Math.floor(rest / 256);
  }
  if (offset + index < levels.length) levels[offset + index] = rest;
}

/**
 * The channel definition in force for the given levels, as {channel, source}: `source` is the switch
 * variant that matched, else the channel list, so two answers name the same definition exactly when
 * their sources are the same object (a definition itself may be a plain value, equal to another's).
 * @param {unknown} profile
 * @param {number} index
 * @param {ArrayLike<number>} levels
 * @param {number} [offset]
 * @returns {{ channel: any, source: unknown }}
 */
export function resolveChannelSource(profile, index, levels, offset = 0) {
  const channels = profileChannels(profile);
  if (index >= channels.length) return { channel: null, source: null };
  const channel = channels[index];
  const switchValue = member(channel, 'switch');
  if (!isObject(switchValue)) return { channel, source: channels };
  const slot = slotIndex(member(switchValue, 'master'));
  const variants = arrayField(switchValue, 'variants');
  if (slot === undefined || !variants) return { channel, source: channels };
  const value = readChannelValue(profile, slot, levels, offset);
  for (const variant of variants) {
    const min = member(variant, 'min');
    const max = member(variant, 'max');
    const definition = member(variant, 'channel');
    if (!Number.isFinite(min) || !Number.isFinite(max) || definition === undefined) continue;
    if (min <= value && value <= max) return { channel: definition, source: variant };
  }
  return { channel, source: channels };
}

/**
 * The channel definition in force for the given levels: a switch variant, or the channel itself.
 * @param {unknown} profile
 * @param {number} index
 * @param {ArrayLike<number>} levels
 * @param {number} [offset]
 */
export function resolveChannel(profile, index, levels, offset = 0) {
  return resolveChannelSource(profile, index, levels, offset).channel;
}

/** @param {unknown} channel */
export function isSnapChannel(channel) {
  if (!isObject(channel)) return false;
  const snap = member(channel, 'snap');
  if (typeof snap === 'boolean') return snap;
  return isSnappingRole(textField(channel, 'role'));
}

/** @param {unknown} channel */
export function hasEditableTransition(channel) {
  if (!isObject(channel)) return false;
  const role = textField(channel, 'role');
  if (role === 'relay') return false;
  return role !== 'unused' || hasMember(channel, 'switch');
}

/**
 * @param {unknown} activeChannel the channel's definition in force
 * @param {string | undefined} setting the scene's "snap" or "fade" for the slot, if any
 */
export function snapsInFade(activeChannel, setting) {
  if (textField(activeChannel, 'role') === 'relay') return true;
  if ((setting === 'snap' || setting === 'fade') && hasEditableTransition(activeChannel))
    return setting === 'snap';
  return isSnapChannel(activeChannel);
}

const STATE_WORDS =
  /^(?:(?:shutter|strobe|lamp|light) )?(?:off|on|open|closed|close|blackout|no function|no strobe|disabled|enabled)(?: shutter)?$/;

/**
 * Whether an option is a proportional control inside its range (a strobe speed) rather than a state.
 * @param {unknown} option
 */
export function isVariableOption(option) {
  if (!isObject(option)) return false;
  const min = member(option, 'min');
  const max = member(option, 'max');
  if (Number.isFinite(min) && Number.isFinite(max) && min === max) return false;
  if (hasMember(option, 'kind')) return option.kind === 'variable';
  const words = textField(option, 'name')
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, ' ')
    .trim();
  return !STATE_WORDS.test(words);
}

/**
 * The full value for a fraction (clamped to 0..1) of a variable option, halves rounded up.
 * @param {unknown} option
 * @param {number} fraction
 */
export function optionValue(option, fraction) {
  const minValue = member(option, 'min');
  const maxValue = member(option, 'max');
  const min = Number.isFinite(minValue) ? minValue : 0;
  const max = Number.isFinite(maxValue) ? maxValue : min;
  const f = fraction > 0 ? Math.min(fraction, 1) : 0; // NaN counts as 0
  const value = Math.round(min + f * (max - min));
  return value > 0 ? value : 0;
}

/**
 * The effective `programMode` of every channel ("shown", "advanced" or "hidden").
 * @param {unknown} profile
 * @returns {string[]}
 */
export function programModes(profile) {
  const channels = profileChannels(profile);
  const fine = fineSlots(profile);
  const modes = channels.map((channel, i) => {
    const own = textField(channel, 'programMode');
    if (isProgramMode(own)) return own;
    const role = textField(channel, 'role');
    return fine[i] || role === 'pan-fine' || role === 'tilt-fine' ? 'advanced' : 'shown';
  });
  channels.forEach((channel, i) => {
    for (const entry of fineOf(channel) ?? []) {
      const slot = slotIndex(entry);
      if (slot === undefined || slot >= modes.length) continue;
      if (modes[i] === 'hidden' || (modes[i] === 'advanced' && modes[slot] === 'shown'))
        modes[slot] = modes[i];
    }
  });
  return modes;
}
