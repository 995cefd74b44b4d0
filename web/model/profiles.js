// Fixture profiles: validation, the channel value helpers every reader of levels goes through, the
// generic dimmer and relay profiles, and carrying a fixture's levels from one profile to another.
import { arrayField, hasMember, isObject, isWholeIn, member, stringField, textField } from './json.js';
import { fail, isKey, isList, isOnOffLevel, isText, isTextField } from './value_rules.js';

/** @typedef {{ id: string, label: string }} Label */

/** @type {readonly Label[]} */
export const profileTypes = Object.freeze([
  { id: 'wash', label: 'LED wash' },
  { id: 'dimmer', label: 'Dimmer' },
  { id: 'relay', label: 'Relay' },
  { id: 'mover', label: 'Moving head' },
  { id: 'bar', label: 'Linear LED' },
  { id: 'other', label: 'Other' },
]);

/** @type {readonly Label[]} */
export const channelRoles = Object.freeze([
  { id: 'intensity', label: 'Intensity' },
  { id: 'red', label: 'Red' },
  { id: 'green', label: 'Green' },
  { id: 'blue', label: 'Blue' },
  { id: 'white', label: 'White' },
  { id: 'amber', label: 'Amber' },
  { id: 'lime', label: 'Lime' },
  { id: 'uv', label: 'UV' },
  { id: 'pan', label: 'Pan' },
  { id: 'pan-fine', label: 'Pan fine' },
  { id: 'tilt', label: 'Tilt' },
  { id: 'tilt-fine', label: 'Tilt fine' },
  { id: 'shutter', label: 'Shutter' },
  { id: 'gobo', label: 'Gobo' },
  { id: 'color-wheel', label: 'Color wheel' },
  { id: 'zoom', label: 'Zoom' },
  { id: 'focus', label: 'Focus' },
  { id: 'speed', label: 'Speed' },
  { id: 'relay', label: 'Relay' },
  { id: 'other', label: 'Other' },
  { id: 'unused', label: 'Unused' },
]);

const PROFILE_TYPES = new Set(profileTypes.map((entry) => entry.id));
const CHANNEL_ROLES = new Set(channelRoles.map((entry) => entry.id));
const COLOR_ROLES = new Set(['red', 'green', 'blue', 'white', 'amber', 'lime', 'uv']);
const SNAPPING_ROLES = new Set(['shutter', 'gobo', 'color-wheel', 'relay', 'other']);
const PROGRAM_MODES = new Set(['shown', 'advanced', 'hidden']);

/** @param {unknown} type */
export const isProfileType = (type) => typeof type === 'string' && PROFILE_TYPES.has(type);
/** @param {unknown} role */
export const isChannelRole = (role) => typeof role === 'string' && CHANNEL_ROLES.has(role);
/** Scaled by the master when a fixture has no intensity channel. @param {string} role */
export const isColorRole = (role) => COLOR_ROLES.has(role);
/** They jump unless `snap` says otherwise. @param {string} role */
export const isSnappingRole = (role) => SNAPPING_ROLES.has(role);

const INCOMPLETE_PROFILE = 'A fixture profile is incomplete or invalid.';
const BAD_BEAM =
  'Use a beam angle greater than 0° through 180°. For a zoom range, enter both angles in increasing order.';
const BAD_FINE = 'Invalid fine channel assignments.';
const BAD_SWITCH = 'Invalid channel switch.';
const BAD_SWITCH_CHANNEL = 'Invalid switching channel assignments.';
const BAD_RANGES = 'Invalid channel ranges.';
const RANGE_ORDER = 'Channel ranges must be ordered and may not overlap.';
const RELAY_SHAPE = 'Relay channels use one DMX address and switch instantly.';
const RELAY_LEVELS = 'Use 0 (Off) or 255 (On) for relay levels.';
export const PROFILE_GONE = 'That fixture profile is no longer in this show.';

// Up to three fine entries exist in a valid profile; more are ignored so that arithmetic on
// unchecked data stays within 32 bits.
const MAX_FINE = 3;
const MAX_SLOT = 4294967295;

/** @param {unknown} entry @returns {number | undefined} */
const slotOf = (entry) => (isWholeIn(entry, 0, MAX_SLOT) ? entry : undefined);
/** @param {ArrayLike<number>} levels @param {number} slot */
const levelAt = (levels, slot) => (slot < levels.length ? levels[slot] : 0);

/**
 * @param {unknown} list
 * @param {number} maxValue
 * @param {(entry: Record<string, any>) => void} entryCheck
 */
function checkRangeList(list, maxValue, entryCheck) {
  if (!Array.isArray(list) || list.length > 512) fail(BAD_RANGES);
  let previousMax = -1;
  for (const entry of list) {
    if (!isObject(entry)) fail(RANGE_ORDER);
    const min = member(entry, 'min');
    const max = member(entry, 'max');
    if (!isWholeIn(min, previousMax + 1, maxValue)) fail(RANGE_ORDER);
    if (!isWholeIn(max, min, maxValue)) fail(RANGE_ORDER);
    entryCheck(entry);
    previousMax = max;
  }
}

/** @param {Record<string, any>} option */
function checkOption(option) {
  if (!isTextField(option, 'name', 48)) fail('Enter a name for each channel option.');
  if (!hasMember(option, 'kind')) return;
  const kind = option.kind;
  if (kind !== 'state' && kind !== 'variable') fail('Invalid channel option type.');
  if (kind === 'variable' && option.max <= option.min) fail('A variable option needs two different DMX endpoints.');
}

/**
 * @param {unknown} channel
 * @param {string} profileName
 * @param {number} maxValue
 */
function checkChannel(channel, profileName, maxValue) {
  const role = stringField(channel, 'role');
  if (!isObject(channel) || !isTextField(channel, 'name', 48) || !isChannelRole(role) ||
      !isWholeIn(member(channel, 'default'), 0, 255)) {
    fail(`Invalid channel in ${profileName}.`);
  }
  const blackout = member(channel, 'blackout');
  if (blackout !== undefined && !isWholeIn(blackout, 0, 255)) fail('Invalid blackout value.');
  const snap = member(channel, 'snap');
  if (snap !== undefined && typeof snap !== 'boolean') fail('Invalid snap setting.');
  const inverted = member(channel, 'inverted');
  if (inverted !== undefined && typeof inverted !== 'boolean') fail('Invalid dimmer direction.');
  if (role === 'relay') {
    if (maxValue !== 255 || hasMember(channel, 'switch') || inverted === true || snap === false) fail(RELAY_SHAPE);
    if (!isOnOffLevel(channel.default) || (blackout !== undefined && !isOnOffLevel(blackout))) fail(RELAY_LEVELS);
  }
  if (hasMember(channel, 'ranges')) checkRangeList(channel.ranges, maxValue, checkOption);
}

/** @param {unknown} value */
function isAngle(value) {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 && value <= 180;
}

/** @param {unknown} beam */
function isBeam(beam) {
  if (!isObject(beam)) return false;
  const type = textField(beam, 'type');
  if (type === 'unknown') return true;
  if (type === 'fixed') return isAngle(member(beam, 'angle'));
  if (type !== 'variable') return false;
  const min = member(beam, 'min');
  const max = member(beam, 'max');
  if (min === undefined && max === undefined) return true;
  return isAngle(min) && isAngle(max) && max > min;
}

/** @param {unknown} source */
function checkSource(source) {
  const kind = textField(source, 'kind');
  const catalog = kind === 'ofl' || kind === 'manufacturer';
  if (!catalog && kind !== 'gdtf' && kind !== 'qlc') fail('Invalid profile source.');
  if (!catalog) return;
  const key = member(source, 'key');
  if (typeof key !== 'string' || !/^[a-z\d-]+\/[a-z\d-]+$/i.test(key) || !isText(member(source, 'revision'), 64)) {
    fail('Invalid catalog profile source.');
  }
}

/**
 * Checks one profile in the fixed order; returns it or throws with the first failure.
 * @param {unknown} profile
 */
export function validateProfile(profile) {
  // 1. The profile's own fields.
  if (!isObject(profile) || !isKey(member(profile, 'id')) || !isTextField(profile, 'name') ||
      !isTextField(profile, 'mode') || !isTextField(profile, 'manufacturer') ||
      !isProfileType(member(profile, 'type')) || !isList(member(profile, 'channels'), 512, 1)) {
    fail(INCOMPLETE_PROFILE);
  }
  const profileName = profile.name;

  // 2-3. Beam and source.
  if (hasMember(profile, 'beam') && !isBeam(profile.beam)) fail(BAD_BEAM);
  if (hasMember(profile, 'source')) checkSource(profile.source);

  // 4. Channels, claiming fine slots as they are named so that no slot serves two channels.
  /** @type {any[]} */
  const channels = profile.channels;
  const claimed = channels.map(() => false);
  channels.forEach((channel, i) => {
    if (hasMember(channel, 'fine')) {
      if (!isList(channel.fine, 3, 1)) fail(BAD_FINE);
      for (const slot of channel.fine) {
        if (!isWholeIn(slot, 0, channels.length - 1) || slot === i || claimed[slot]) fail(BAD_FINE);
        const target = channels[slot];
        if (!isObject(target) || hasMember(target, 'fine') || hasMember(target, 'switch') ||
            textField(target, 'role') === 'relay') {
          fail(BAD_FINE);
        }
        claimed[slot] = true;
      }
    }
    checkChannel(channel, profileName, channelMaxValue(channel));
    if (hasMember(channel, 'programMode') && !PROGRAM_MODES.has(channel.programMode)) {
      fail('Choose Shown, Advanced, or Hidden for the programming control.');
    }
  });

  // 5. Switches, now that every fine slot is known.
  channels.forEach((channel, i) => {
    if (!hasMember(channel, 'switch')) return;
    const master = member(channel.switch, 'master');
    if (!isWholeIn(master, 0, channels.length - 1) || master === i || claimed[master]) fail(BAD_SWITCH);
    const switchedMax = channelMaxValue(channel);
    checkRangeList(member(channel.switch, 'variants'), channelMaxValue(channels[master]), (variant) => {
      const definition = member(variant, 'channel') ?? null;
      checkChannel(definition, profileName, switchedMax);
      if (hasMember(definition, 'fine') || hasMember(definition, 'switch') || textField(definition, 'role') === 'relay') {
        fail(BAD_SWITCH_CHANNEL);
      }
    });
  });
  return profile;
}

// ---- Channel value helpers -------------------------------------------------------------------
//
// Full values are whole numbers up to 4,294,967,295 (32-bit channels), exact in a double. Levels are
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
      const slot = slotOf(entry);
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
    const slot = slotOf(entry);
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
    const slot = slotOf(fine[k]);
    if (slot !== undefined && offset + slot < levels.length) levels[offset + slot] = rest % 256;
    rest = Math.floor(rest / 256);
  }
  if (offset + index < levels.length) levels[offset + index] = rest;
}

/**
 * The channel definition in force for the given levels: a switch variant, or the channel itself.
 * @param {unknown} profile
 * @param {number} index
 * @param {ArrayLike<number>} levels
 * @param {number} [offset]
 */
export function resolveChannel(profile, index, levels, offset = 0) {
  const channels = profileChannels(profile);
  if (index >= channels.length) return null;
  const channel = channels[index];
  const switchValue = member(channel, 'switch');
  if (!isObject(switchValue)) return channel;
  const slot = slotOf(member(switchValue, 'master'));
  const variants = arrayField(switchValue, 'variants');
  if (slot === undefined || !variants) return channel;
  const value = readChannelValue(profile, slot, levels, offset);
  for (const variant of variants) {
    const min = member(variant, 'min');
    const max = member(variant, 'max');
    const definition = member(variant, 'channel');
    if (!Number.isFinite(min) || !Number.isFinite(max) || definition === undefined) continue;
    if (min <= value && value <= max) return definition;
  }
  return channel;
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
  if ((setting === 'snap' || setting === 'fade') && hasEditableTransition(activeChannel)) return setting === 'snap';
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
  const words = textField(option, 'name').toLowerCase().replace(/[^a-z0-9]+/g, ' ').trim();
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
    if (PROGRAM_MODES.has(own)) return own;
    const role = textField(channel, 'role');
    return fine[i] || role === 'pan-fine' || role === 'tilt-fine' ? 'advanced' : 'shown';
  });
  channels.forEach((channel, i) => {
    for (const entry of fineOf(channel) ?? []) {
      const slot = slotOf(entry);
      if (slot === undefined || slot >= modes.length) continue;
      if (modes[i] === 'hidden' || (modes[i] === 'advanced' && modes[slot] === 'shown')) modes[slot] = modes[i];
    }
  });
  return modes;
}

// ---- Generic profiles ------------------------------------------------------------------------

/** @param {number} count */
const countText = (count) => `${count} ch`;
/** @param {number} count @param {number} k */
const dimmerChannelName = (count, k) => (count === 1 ? 'Intensity' : `Dimmer ${k + 1}`);
/** @param {number} k */
const relayChannelName = (k) => `Relay ${k + 1}`;

/**
 * @param {string} idBase
 * @param {string} name
 * @param {string} type
 * @param {number} count
 * @param {(k: number) => string} channelName
 * @param {string} role
 */
function makeGeneric(idBase, name, type, count, channelName, role) {
  return {
    id: count === 1 ? idBase : `${idBase}-${count}`,
    name,
    mode: countText(count),
    manufacturer: 'Generic',
    type,
    channels: Array.from({ length: count }, (_, k) => ({ name: channelName(k), role, default: 0 })),
  };
}

/** @param {unknown} [count] a whole number from 1 to 512 */
export function genericDimmerProfile(count = 1) {
  if (!isWholeIn(count, 1, 512)) fail('Enter a whole number of dimmer channels from 1 to 512.');
  return makeGeneric('generic-dimmer', 'Generic Dimmer', 'dimmer', count, (k) => dimmerChannelName(count, k), 'intensity');
}

/** @param {unknown} [count] a whole number from 1 to 512 */
export function genericRelayProfile(count = 1) {
  if (!isWholeIn(count, 1, 512)) fail('Enter a whole number of relay channels from 1 to 512.');
  return makeGeneric('generic-relay', 'Generic Relay', 'relay', count, relayChannelName, 'relay');
}

/**
 * Exactly the keys name, role and default, as the factory writes them.
 * @param {unknown} channel
 * @param {string} name
 * @param {string} role
 */
function isFactoryChannel(channel, name, role) {
  return isObject(channel) && Object.keys(channel).length === 3 && member(channel, 'name') === name &&
    member(channel, 'role') === role && member(channel, 'default') === 0;
}

/** @param {unknown} profile */
export function isGenericDimmer(profile) {
  if (textField(profile, 'manufacturer') !== 'Generic' || textField(profile, 'type') !== 'dimmer') return false;
  const source = member(profile, 'source');
  if (textField(source, 'key') === 'generic/4-channel-dimmer-pack' && textField(profile, 'id').startsWith('ofl-')) {
    return true;
  }
  const channels = arrayField(profile, 'channels');
  if (!channels || textField(profile, 'mode') !== countText(channels.length)) return false;
  const name = textField(profile, 'name');
  if (name !== 'Generic Dimmer' && name !== 'Dimmer' && name !== '4-Channel Dimmer Pack') return false;
  if (!/^generic-dimmer(?:-\d+)?$/.test(textField(profile, 'id')) && name !== 'Generic Dimmer') return false;
  return channels.every((channel, k) => isFactoryChannel(channel, dimmerChannelName(channels.length, k), 'intensity'));
}

/** @param {unknown} profile */
export function isGenericRelay(profile) {
  if (textField(profile, 'manufacturer') !== 'Generic' || textField(profile, 'type') !== 'relay' ||
      textField(profile, 'name') !== 'Generic Relay') {
    return false;
  }
  const channels = arrayField(profile, 'channels');
  if (!channels || textField(profile, 'mode') !== countText(channels.length)) return false;
  return channels.every((channel, k) => isFactoryChannel(channel, relayChannelName(k), 'relay'));
}

// ---- Changing profiles -------------------------------------------------------------------------

/**
 * For each channel of `to`, the index of the `from` channel that supplies its value, or -1.
 * @param {unknown} from
 * @param {unknown} to
 * @param {boolean} uniqueRoles
 * @returns {number[]}
 */
export function mapProfileChannels(from, to, uniqueRoles) {
  const fromChannels = profileChannels(from);
  const toChannels = profileChannels(to);
  if (isGenericDimmer(from) && isGenericDimmer(to)) return toChannels.map((_, k) => (k < fromChannels.length ? k : -1));
  // Name and role together pick the source; each source channel serves one target, first come first.
  /** @param {unknown} channel */
  const identity = (channel) => {
    const name = stringField(channel, 'name');
    const role = stringField(channel, 'role');
    return name === undefined || role === undefined ? undefined : `${name}\u0000${role}`;
  };
  /** @type {Map<string, number[]>} */
  const sources = new Map();
  fromChannels.forEach((channel, i) => {
    const key = identity(channel);
    if (key === undefined) return;
    const list = sources.get(key);
    if (list) list.push(i);
    else sources.set(key, [i]);
  });
  const mapping = toChannels.map((channel) => {
    const key = identity(channel);
    const list = key === undefined ? undefined : sources.get(key);
    return list && list.length > 0 ? /** @type {number} */ (list.shift()) : -1;
  });
  if (!uniqueRoles) return mapping;
  /** @type {Map<string, { count: number, index: number }>} */
  const fromRoles = new Map();
  fromChannels.forEach((channel, i) => {
    const role = textField(channel, 'role');
    const entry = fromRoles.get(role);
    if (entry) {
      entry.count += 1;
      entry.index = i;
    } else fromRoles.set(role, { count: 1, index: i });
  });
  /** @type {Map<string, number>} */
  const toRoleCounts = new Map();
  for (const channel of toChannels) {
    const role = textField(channel, 'role');
    toRoleCounts.set(role, (toRoleCounts.get(role) ?? 0) + 1);
  }
  return mapping.map((source, k) => {
    if (source !== -1) return source;
    const role = textField(toChannels[k], 'role');
    if (role === '' || role === 'other' || role === 'unused') return -1;
    const found = fromRoles.get(role);
    return found && found.count === 1 && toRoleCounts.get(role) === 1 ? found.index : -1;
  });
}

/**
 * A fixture's level array carried from `from` to `to`; entries without a source take the `to`
 * channel's default.
 * @param {unknown} from
 * @param {unknown} to
 * @param {any[]} values
 * @param {number[]} [mapping]
 */
export function remapFixtureValues(from, to, values, mapping) {
  const toChannels = profileChannels(to);
  const fromId = stringField(from, 'id');
  if (!mapping && fromId !== undefined && fromId === member(to, 'id') && values.length === toChannels.length) {
    return values.slice();
  }
  const used = mapping ?? mapProfileChannels(from, to, false);
  return toChannels.map((channel, k) => {
    const source = k < used.length ? used[k] : -1;
    if (source >= 0 && source < values.length) return values[source];
    const level = member(channel, 'default');
    return level === undefined ? 0 : level;
  });
}
