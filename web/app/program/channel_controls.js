// Channel controls for a selection of fixtures: one row per channel signature, standing for that
// channel of every selected fixture that has it. Signatures let a dimmer pack's "Dimmer" and an LED
// wash's "Intensity" share one fader while keeping "Warm White" apart from "Cool White".
import { arrayField, member, stringField, textField } from '../../model/json.js';
import {
  channelMaxValue,
  fineSlots,
  hasEditableTransition,
  isSnapChannel,
  profileChannels,
  programModes,
  readChannelValue,
  resolveChannel,
} from '../../model/channel_values.js';
import { fixtureLevels } from '../../model/fixture_levels.js';
import { roleFromName } from './role_guess.js';
import { convertFullValue, rangesOf } from './value_writing.js';

/** @typedef {import('../../types.js').Show} Show */
/** @typedef {import('../../types.js').Fixture} Fixture */
/** @typedef {import('../../types.js').Profile} Profile */
/** @typedef {import('../../types.js').ProfileChannel} ProfileChannel */

/** Lower case, every run of other characters than letters and digits one space, trimmed. @param {unknown} name */
export const nameKey = (name) =>
  String(name ?? '')
    .toLowerCase()
    .replace(/[^\p{L}\p{N}]+/gu, ' ')
    .trim();

/** The role a control groups by: `other` channels go by what their name says. @param {unknown} channel */
export const signatureRole = (channel) => {
  const role = textField(channel, 'role');
  return role === 'other' ? roleFromName(textField(channel, 'name')) : role;
};

/**
 * Per channel of one fixture, its signature, in channel order.
 * @param {unknown} profile
 * @param {ProfileChannel[]} effective the definitions in force
 * @param {boolean[]} fine
 */
export function channelSignatures(profile, effective, fine) {
  const channels = profileChannels(profile);
  const roles = effective.map(signatureRole);
  /** @type {Map<string, number>} */
  const roleCounts = new Map();
  roles.forEach((role, slot) => {
    if (!fine[slot]) roleCounts.set(role, (roleCounts.get(role) ?? 0) + 1);
  });
  const own = roles.map((role, slot) => {
    const name = textField(effective[slot], 'name');
    const named =
      (roleCounts.get(role) ?? 0) > 1 || role === 'other' || role === 'relay' || /warm|cool|cold/i.test(name);
    return `${role}|${named ? nameKey(name) : ''}`;
  });
  const signatures = own.slice();
  channels.forEach((channel, coarse) => {
    (arrayField(channel, 'fine') ?? []).forEach((slot, position) => {
      if (Number.isInteger(slot) && slot >= 0 && slot < signatures.length)
        signatures[slot] = `fine|${own[coarse]}|${position}`;
    });
  });
  /** @type {Map<string, number>} */
  const seen = new Map();
  for (const signature of signatures) seen.set(signature, (seen.get(signature) ?? 0) + 1);
  const profileId = stringField(profile, 'id') ?? '';
  return signatures.map((signature, slot) =>
    (seen.get(signature) ?? 0) > 1 ? `${signature}|${profileId}|${slot}` : signature,
  );
}

/**
 * @typedef {{ fixture: Fixture, profile: Profile, slot: number, channel: ProfileChannel, base: ProfileChannel, fine: boolean,
 *   coarseOf: number, levels: number[], max: number, inverted: boolean, relay: boolean, role: string }} Target
 * @typedef {{ key: string, name: string, role: string, targets: Target[], value: number, mixed: boolean,
 *   relay: boolean, fine: boolean, inverted: boolean }} Control
 */

/**
 * @param {Show} show
 * @returns {{ fixtures: Map<string, Fixture>, profiles: Map<string, Profile> }}
 */
export function showTables(show) {
  const known = tablesCache.get(show);
  if (known) return known;
  const tables = buildTables(show);
  if (show && typeof show === 'object') tablesCache.set(show, tables);
  return tables;
}

/** @type {WeakMap<object, { fixtures: Map<string, Fixture>, profiles: Map<string, Profile> }>} */
const tablesCache = new WeakMap();

/** @param {Show} show */
function buildTables(show) {
  /** @type {Map<string, Fixture>} */
  const fixtures = new Map();
  for (const fixture of arrayField(show, 'fixtures') ?? [])
    if (!fixtures.has(fixture?.id)) fixtures.set(fixture.id, fixture);
  /** @type {Map<string, Profile>} */
  const profiles = new Map();
  for (const profile of arrayField(show, 'profiles') ?? [])
    if (!profiles.has(profile?.id)) profiles.set(profile.id, profile);
  return { fixtures, profiles };
}

/** Slot → coarse channel for fine slots, else the slot itself. @param {unknown} profile */
function coarseSlots(profile) {
  const channels = profileChannels(profile);
  const owner = channels.map((_, slot) => slot);
  channels.forEach((channel, coarse) => {
    for (const slot of arrayField(channel, 'fine') ?? [])
      if (Number.isInteger(slot) && slot >= 0 && slot < owner.length) owner[slot] = coarse;
  });
  return owner;
}

/**
 * A profile's channels as Program shows them, for given levels: each shown slot with its signature
 * and definitions. Profiles without switches give the same answer for any levels, so that answer is
 * kept per profile; a large selection of one profile then costs one analysis.
 * @typedef {{ slot: number, key: string, channel: ProfileChannel, base: ProfileChannel, fine: boolean, coarseOf: number, advanced: boolean,
 *   max: number, inverted: boolean, relay: boolean, role: string }} Slot
 */
/** @type {WeakMap<object, Slot[]>} */
const steadyProfiles = new WeakMap();

/** @param {Profile} profile @param {number[]} levels @returns {Slot[]} */
function shownSlots(profile, levels) {
  const steady = steadyProfiles.get(profile);
  if (steady) return steady;
  const channels = profileChannels(profile);
  const switched = channels.some((channel) => member(channel, 'switch') !== undefined);
  const effective = switched
    ? channels.map((channel, slot) => resolveChannel(profile, slot, levels) ?? channel)
    : channels;
  const fine = fineSlots(profile);
  const modes = programModes(profile);
  const owner = coarseSlots(profile);
  const signatures = channelSignatures(profile, effective, fine);
  /** @type {Slot[]} */
  const slots = [];
  effective.forEach((channel, slot) => {
    if (textField(channel, 'role') === 'unused' || modes[slot] === 'hidden') return;
    const role = textField(channel, 'role');
    slots.push({
      slot,
      key: signatures[slot],
      channel,
      base: channels[slot],
      fine: fine[slot],
      coarseOf: owner[slot],
      advanced: modes[slot] === 'advanced',
      max: fine[slot] ? 255 : channelMaxValue(channels[slot]),
      inverted: member(channel, 'inverted') === true,
      relay: role === 'relay',
      role,
    });
  });
  if (!switched && profile && typeof profile === 'object') steadyProfiles.set(profile, slots);
  return slots;
}

/**
 * A fixture's levels in the cue. A stored array of checked levels is used as it is (nobody writes
 * into it; edits replace arrays), anything else goes through the show's level rule.
 * @param {Show} show @param {Fixture} fixture @param {Profile} profile @param {Record<string, number[]>} values
 * @returns {number[]}
 */
export function levelsOf(show, fixture, profile, values) {
  const stored = values && Object.hasOwn(values, fixture.id) ? values[fixture.id] : undefined;
  if (Array.isArray(stored) && stored.length === channelCount(profile)) {
    let valid = true;
    for (const level of stored) {
      if (!Number.isInteger(level) || level < 0 || level > 255) {
        valid = false;
        break;
      }
    }
    if (valid) return stored;
  }
  return fixtureLevels(show, fixture, values);
}

/** @type {WeakMap<object, number>} */
const channelCounts = new WeakMap();
/** @param {Profile} profile */
function channelCount(profile) {
  if (!profile || typeof profile !== 'object') return 0;
  let count = channelCounts.get(profile);
  if (count === undefined) {
    count = profileChannels(profile).length;
    channelCounts.set(profile, count);
  }
  return count;
}

/** The controls' make-up for one selection, kept while the show and the selection stay the same. */
let structureCache = {
  show: null,
  selection: '',
  advanced: false,
  controls: /** @type {Control[] | null} */ (null),
  hasAdvanced: false,
};

/**
 * The controls for the selected fixtures, in the order their signatures first appear.
 * @param {Show} show
 * @param {Record<string, number[]>} values the cue's levels
 * @param {string[]} selectedIds in selection order
 * @param {boolean} showAdvanced
 * @returns {{ controls: Control[], hasAdvanced: boolean }}
 */
export function buildControls(show, values, selectedIds, showAdvanced) {
  const { fixtures, profiles } = showTables(show);
  const selection = selectedIds.join('\n');
  const cached = structureCache;
  if (
    cached.controls &&
    cached.show === show &&
    cached.selection === selection &&
    cached.advanced === showAdvanced
  ) {
    // Only the levels changed (a fader drag): refresh them in place of rebuilding every row.
    /** @type {Map<string, number[]>} */
    const levels = new Map();
    const controls = cached.controls.map((control) => {
      const targets = control.targets.map((target) => {
        let fixtureLevels = levels.get(target.fixture.id);
        if (!fixtureLevels) {
          fixtureLevels = levelsOf(show, target.fixture, target.profile, values);
          levels.set(target.fixture.id, fixtureLevels);
        }
        return { ...target, levels: fixtureLevels };
      });
      return { ...control, targets, value: targets[0].levels[targets[0].slot] ?? 0, mixed: isMixed(targets) };
    });
    return { controls, hasAdvanced: cached.hasAdvanced };
  }
  /** @type {Map<string, Control>} */
  const byKey = new Map();
  let hasAdvanced = false;
  let switched = false;
  for (const id of selectedIds) {
    const fixture = fixtures.get(id);
    const profile = fixture ? profiles.get(fixture.profileId) : undefined;
    if (!profile) continue;
    const levels = levelsOf(show, fixture, profile, values);
    const slots = shownSlots(profile, levels);
    if (!steadyProfiles.has(profile)) switched = true;
    for (const entry of slots) {
      if (entry.advanced) {
        hasAdvanced = true;
        if (!showAdvanced) continue;
      }
      /** @type {Target} */
      const target = {
        fixture,
        profile,
        slot: entry.slot,
        channel: entry.channel,
        base: entry.base,
        fine: entry.fine,
        coarseOf: entry.coarseOf,
        levels,
        max: entry.max,
        inverted: entry.inverted,
        relay: entry.relay,
        role: entry.role,
      };
      let control = byKey.get(entry.key);
      if (!control) {
        control = {
          key: entry.key,
          name: textField(entry.channel, 'name'),
          role: entry.fine ? 'fine' : signatureRole(entry.channel),
          targets: [],
          value: levels[entry.slot] ?? 0,
          mixed: false,
          relay: textField(entry.channel, 'role') === 'relay',
          fine: entry.fine,
          inverted: member(entry.channel, 'inverted') === true,
        };
        byKey.set(entry.key, control);
      }
      control.targets.push(target);
    }
  }
  const controls = [...byKey.values()];
  for (const control of controls) control.mixed = isMixed(control.targets);
  // A switch makes the rows depend on levels, so such a selection is never reused.
  structureCache = {
    show,
    selection,
    advanced: showAdvanced,
    controls: switched ? null : controls,
    hasAdvanced,
  };
  return { controls, hasAdvanced };
}

/**
 * Whether the first target's value, carried over as a write would carry it, differs from some
 * target's own coarse byte.
 * @param {Target[]} targets
 */
export function isMixed(targets) {
  const [first, ...others] = targets;
  if (!first) return false;
  const full = first.fine
    ? first.levels[first.slot]
    : readChannelValue(first.profile, first.slot, first.levels);
  return others.some((target) => {
    const carried = convertFullValue(first, target, full);
    if (carried === null) return false;
    const max = target.max;
    const clamped = Math.max(0, Math.min(max, Math.round(carried)));
    const coarse = target.fine ? clamped : Math.floor(clamped / ((max + 1) / 256));
    return coarse !== target.levels[target.slot];
  });
}

/** @param {Target} target @param {number} full @param {number[]} levels */
export function writeFull(target, full, levels) {
  const max = target.max;
  const value = Math.max(0, Math.min(max, Math.round(full)));
  // Fine slots are written through their own coarse channel only when they are the control.
  if (target.fine) levels[target.slot] = Math.max(0, Math.min(255, value));
  else writeChannelFull(target.profile, target.slot, value, levels);
}

/** @param {Profile} profile @param {number} slot @param {number} value @param {number[]} levels */
function writeChannelFull(profile, slot, value, levels) {
  const fine = arrayField(profileChannels(profile)[slot], 'fine') ?? [];
  let rest = value;
  for (let k = Math.min(fine.length, 3) - 1; k >= 0; k -= 1) {
    const at = fine[k];
    if (Number.isInteger(at) && at >= 0 && at < levels.length) levels[at] = rest % 256;
    rest = Math.floor(rest / 256);
  }
  levels[slot] = rest;
}

/**
 * The caption's scope text for a control.
 * @param {Control} control
 * @param {number} selected how many fixtures are selected
 */
export function controlScope(control, selected) {
  let scope;
  if (selected === 1)
    scope = `DMX ${(Number(control.targets[0].fixture.address) || 0) + control.targets[0].slot}`;
  else if (control.targets.length < selected) scope = `${control.targets.length} of ${selected}`;
  else scope = 'All selected';
  return control.mixed && !control.relay ? `${scope} · Mixed` : scope;
}

/**
 * The transition state of a control: "profile", "snap", "fade" or "mixed", and the name of the
 * profile default ("Snap", "Fade" or "mixed defaults").
 * @param {Control} control
 * @param {Record<string, Record<string, string>>} transitions the cue's channelTransitions
 */
export function transitionState(control, transitions) {
  const settings = new Set();
  const defaults = new Set();
  for (const target of control.targets) {
    const setting = member(member(transitions, target.fixture.id), String(target.slot));
    settings.add(setting === 'snap' || setting === 'fade' ? setting : 'profile');
    defaults.add(isSnapChannel(target.channel) ? 'Snap' : 'Fade');
  }
  const current = settings.size === 1 ? /** @type {string} */ ([...settings][0]) : 'mixed';
  const profileName = defaults.size === 1 ? /** @type {string} */ ([...defaults][0]) : 'mixed defaults';
  return { current, profileName };
}

/** Whether the control carries a transition button. @param {Control} control */
export const hasTransitionButton = (control) =>
  !control.fine && !control.relay && control.targets.every((target) => hasEditableTransition(target.base));

/** A control shows range buttons instead of a fader. @param {Control} control */
export const showsRanges = (control) =>
  !control.relay &&
  isSnapChannel(control.targets[0].channel) &&
  rangesOf(control.targets[0].channel).length > 0;
