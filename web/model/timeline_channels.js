// The channel value rules a timeline reads and writes levels through: full values over coarse and
// fine bytes, switch variants, and whether a channel jumps instead of fading. Levels are arrays of
// bytes, one per slot; slots outside the array read as 0 and are not written.
import { isObject, isWholeIn, member, stringField } from './json.js';

// Up to three fine entries exist in a valid profile; more are ignored so that arithmetic on
// unchecked data stays within 32 bits.
const MAX_FINE = 3;
const SNAPPING_ROLES = new Set(['shutter', 'gobo', 'color-wheel', 'relay', 'other']);

const slotOf = (entry) => (isWholeIn(entry, 0, 4294967295) ? entry : undefined);
const levelAt = (levels, slot) => (slot < levels.length ? levels[slot] : 0);
const fineOf = (channel) => {
  const fine = member(channel, 'fine');
  return Array.isArray(fine) ? fine : undefined;
};

/** The profile's `channels`, or an empty list. */
export function profileChannels(profile) {
  const channels = member(profile, 'channels');
  return Array.isArray(channels) ? channels : [];
}

/** Per slot, whether any channel's `fine` list names it. */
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

/** 256^(1 + number of fine indices) - 1. */
export function channelMaxValue(channel) {
  const fine = fineOf(channel);
  return 256 ** (1 + (fine ? Math.min(fine.length, MAX_FINE) : 0)) - 1;
}

export function readChannelValue(profile, index, levels) {
  const channels = profileChannels(profile);
  if (index >= channels.length) return 0;
  let value = levelAt(levels, index);
  const fine = fineOf(channels[index]);
  if (!fine) return value;
  for (let k = 0; k < fine.length && k < MAX_FINE; ++k) {
    const slot = slotOf(fine[k]);
    value = value * 256 + (slot !== undefined ? levelAt(levels, slot) : 0);
  }
  return value;
}

/** Values above the channel's maximum are clamped to it. */
export function writeChannelValue(profile, index, value, levels) {
  const channels = profileChannels(profile);
  if (index >= channels.length) return;
  value = Math.min(value, channelMaxValue(channels[index]));
  const fine = fineOf(channels[index]);
  if (fine) {
    for (let k = Math.min(fine.length, MAX_FINE) - 1; k >= 0; --k) {
      const slot = slotOf(fine[k]);
      if (slot !== undefined && slot < levels.length) levels[slot] = value % 256;
      value = Math.floor(value / 256);
    }
  }
  if (index < levels.length) levels[index] = value;
}

/**
 * The channel definition in force for the given levels (a switch variant's, or the channel itself) as
 * {channel, source}: `source` is the variant that matched, else the channel list, so two answers name
 * the same definition exactly when their sources are the same object.
 */
export function resolveChannelSource(profile, index, levels) {
  const channels = profileChannels(profile);
  if (index >= channels.length) return { channel: null, source: null };
  const channel = channels[index];
  const switchValue = member(channel, 'switch');
  if (!isObject(switchValue)) return { channel, source: channels };
  const slot = slotOf(member(switchValue, 'master'));
  const variants = member(switchValue, 'variants');
  if (slot === undefined || !Array.isArray(variants)) return { channel, source: channels };
  const value = readChannelValue(profile, slot, levels);
  for (const variant of variants) {
    const min = member(variant, 'min');
    const max = member(variant, 'max');
    if (typeof min !== 'number' || typeof max !== 'number' || !Object.hasOwn(variant, 'channel')) continue;
    if (min <= value && value <= max) return { channel: variant.channel, source: variant };
  }
  return { channel, source: channels };
}

export function resolveChannel(profile, index, levels) {
  return resolveChannelSource(profile, index, levels).channel;
}

function isSnapChannel(channel) {
  if (!isObject(channel)) return false;
  const snap = member(channel, 'snap');
  if (typeof snap === 'boolean') return snap;
  return SNAPPING_ROLES.has(stringField(channel, 'role') ?? '');
}

export function hasEditableTransition(channel) {
  if (!isObject(channel)) return false;
  const role = stringField(channel, 'role') ?? '';
  if (role === 'relay') return false;
  return role !== 'unused' || Object.hasOwn(channel, 'switch');
}

/** `setting` is the scene's "snap" or "fade" for the slot, or '' when the scene sets none. */
export function snapsInFade(activeChannel, setting) {
  if (stringField(activeChannel, 'role') === 'relay') return true;
  if ((setting === 'snap' || setting === 'fade') && hasEditableTransition(activeChannel)) return setting === 'snap';
  return isSnapChannel(activeChannel);
}

/** A fixture's level array from a scene's `values`, or its profile's defaults. */
export function fixtureLevels(show, fixture, values) {
  const profileId = stringField(fixture, 'profileId');
  const profiles = member(show, 'profiles');
  const profile =
    profileId !== undefined && Array.isArray(profiles)
      ? profiles.find((candidate) => isObject(candidate) && member(candidate, 'id') === profileId)
      : undefined;
  const channels = profileChannels(profile);
  const id = stringField(fixture, 'id');
  const entry = id !== undefined ? member(values, id) : undefined;
  if (Array.isArray(entry) && entry.length === channels.length) {
    return entry.map((stored) => {
      const level = typeof stored === 'number' ? Math.round(stored) : 0;
      return level > 255 ? 255 : level > 0 ? level : 0;
    });
  }
  return channels.map((channel) => {
    const level = member(channel, 'default');
    const value = typeof level === 'number' ? level : 0;
    return value > 255 ? 255 : value > 0 ? Math.trunc(value) : 0;
  });
}
