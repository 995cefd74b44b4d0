// Fixture profiles: their types and channel roles, and their validation in the one fixed order.
import { hasMember, isObject, isWholeIn, member, stringField, textField } from './json.js';
import { channelMaxValue, isProgramMode } from './channel_values.js';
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

/** @param {unknown} type */
export const isProfileType = (type) => typeof type === 'string' && PROFILE_TYPES.has(type);
/** @param {unknown} role */
export const isChannelRole = (role) => typeof role === 'string' && CHANNEL_ROLES.has(role);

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
  if (kind === 'variable' && option.max <= option.min)
    fail('A variable option needs two different DMX endpoints.');
}

/**
 * @param {unknown} channel
 * @param {string} profileName
 * @param {number} maxValue
 */
function checkChannel(channel, profileName, maxValue) {
  const role = stringField(channel, 'role');
  if (
    !isObject(channel) ||
    !isTextField(channel, 'name', 48) ||
    !isChannelRole(role) ||
    !isWholeIn(member(channel, 'default'), 0, 255)
  ) {
    fail(`Invalid channel in ${profileName}.`);
  }
  const blackout = member(channel, 'blackout');
  if (blackout !== undefined && !isWholeIn(blackout, 0, 255)) fail('Invalid blackout value.');
  const snap = member(channel, 'snap');
  if (snap !== undefined && typeof snap !== 'boolean') fail('Invalid snap setting.');
  const inverted = member(channel, 'inverted');
  if (inverted !== undefined && typeof inverted !== 'boolean') fail('Invalid dimmer direction.');
  if (role === 'relay') {
    if (maxValue !== 255 || hasMember(channel, 'switch') || inverted === true || snap === false)
      fail(RELAY_SHAPE);
    if (!isOnOffLevel(channel.default) || (blackout !== undefined && !isOnOffLevel(blackout)))
      fail(RELAY_LEVELS);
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
  if (
    typeof key !== 'string' ||
    !/^[a-z\d-]+\/[a-z\d-]+$/i.test(key) ||
    !isText(member(source, 'revision'), 64)
  ) {
    fail('Invalid catalog profile source.');
  }
}

/**
 * Checks one profile in the fixed order; returns it or throws with the first failure.
 * @param {unknown} profile
 */
export function validateProfile(profile) {
  // The profile's own fields.
  if (
    !isObject(profile) ||
    !isKey(member(profile, 'id')) ||
    !isTextField(profile, 'name') ||
    !isTextField(profile, 'mode') ||
    !isTextField(profile, 'manufacturer') ||
    !isProfileType(member(profile, 'type')) ||
    !isList(member(profile, 'channels'), 512, 1)
  ) {
    fail(INCOMPLETE_PROFILE);
  }
  const profileName = profile.name;

  // 2-3. Beam and source.
  if (hasMember(profile, 'beam') && !isBeam(profile.beam)) fail(BAD_BEAM);
  if (hasMember(profile, 'source')) checkSource(profile.source);

  // Channels, claiming fine slots as they are named so that no slot serves two channels.
  /** @type {any[]} */
  const channels = profile.channels;
  const claimed = channels.map(() => false);
  channels.forEach((channel, i) => {
    if (hasMember(channel, 'fine')) {
      if (!isList(channel.fine, 3, 1)) fail(BAD_FINE);
      for (const slot of channel.fine) {
        if (!isWholeIn(slot, 0, channels.length - 1) || slot === i || claimed[slot]) fail(BAD_FINE);
        const target = channels[slot];
        if (
          !isObject(target) ||
          hasMember(target, 'fine') ||
          hasMember(target, 'switch') ||
          textField(target, 'role') === 'relay'
        ) {
          fail(BAD_FINE);
        }
        claimed[slot] = true;
      }
    }
    checkChannel(channel, profileName, channelMaxValue(channel));
    if (hasMember(channel, 'programMode') && !isProgramMode(channel.programMode)) {
      fail('Choose Shown, Advanced, or Hidden for the programming control.');
    }
  });

  // Switches, now that every fine slot is known.
  channels.forEach((channel, i) => {
    if (!hasMember(channel, 'switch')) return;
    const master = member(channel.switch, 'master');
    if (!isWholeIn(master, 0, channels.length - 1) || master === i || claimed[master]) fail(BAD_SWITCH);
    const switchedMax = channelMaxValue(channel);
    checkRangeList(member(channel.switch, 'variants'), channelMaxValue(channels[master]), (variant) => {
      const definition = member(variant, 'channel') ?? null;
      checkChannel(definition, profileName, switchedMax);
      if (
        hasMember(definition, 'fine') ||
        hasMember(definition, 'switch') ||
        textField(definition, 'role') === 'relay'
      ) {
        fail(BAD_SWITCH_CHANNEL);
      }
    });
  });
  return profile;
}
