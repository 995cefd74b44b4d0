// Show edits that change a profile under its fixtures: replacing a profile (carrying every cue's
// levels, transitions and timeline tracks over to the new channels) and removing one. They sit apart
// from the profile rules because they reach into the patch and the scenes.
import { arrayField, clone, deleteMember, isObject, isWholeIn, member, finiteField, setMember, stringField, textField } from './json.js';
import { removeFixture } from './patch.js';
import { mapProfileChannels, remapFixtureValues } from './channel_mapping.js';
import { channelMaxValue, fineSlots, hasEditableTransition, profileChannels } from './channel_values.js';
import { validateProfile } from './profiles.js';
import { fail } from './value_rules.js';

const PROFILE_GONE = 'That fixture profile is no longer in this show.';

/**
 * @param {any[]} profiles
 * @param {string} id
 */
const findProfile = (profiles, id) => profiles.findIndex((profile) => stringField(profile, 'id') === id);

/**
 * value x newMax / oldMax, halves rounded up, exactly: the product of two 32-bit values needs more
 * than a double's 53 bits.
 * @param {number} value
 * @param {number} newMax
 * @param {number} oldMax
 */
function roundedScale(value, newMax, oldMax) {
  const product = BigInt(value) * BigInt(newMax);
  return Number((2n * product + BigInt(oldMax)) / (2n * BigInt(oldMax)));
}

/**
 * One fixture's per-channel transitions for the new channel indices.
 * @param {Record<string, any>} old
 * @param {unknown} to
 * @param {boolean[]} toFine
 * @param {number[]} mapping
 */
function remapTransitions(old, to, toFine, mapping) {
  /** @type {Record<string, unknown>} */
  const result = {};
  profileChannels(to).forEach((channel, k) => {
    const source = k < mapping.length ? mapping[k] : -1;
    if (source < 0 || toFine[k] || !hasEditableTransition(channel)) return;
    if (Object.hasOwn(old, String(source))) result[String(k)] = old[String(source)];
  });
  return result;
}

/**
 * Moves a fixture's timeline tracks to the new indices and rescales their keys; tracks whose channel
 * has no place in the new profile are dropped.
 * @param {Record<string, any>} timeline
 * @param {string} fixtureId
 * @param {unknown} from
 * @param {unknown} to
 * @param {boolean[]} toFine
 * @param {number[]} mapping
 */
function remapTracks(timeline, fixtureId, from, to, toFine, mapping) {
  const tracks = arrayField(timeline, 'tracks');
  if (!tracks) return;
  const fromChannels = profileChannels(from);
  const toChannels = profileChannels(to);
  const kept = [];
  for (const track of tracks) {
    if (!isObject(track) || textField(track, 'fixture') !== fixtureId) {
      kept.push(track);
      continue;
    }
    const slot = member(track, 'slot');
    const usable = isWholeIn(slot, 0, 4294967295);
    let target = -1;
    for (let k = 0; usable && k < mapping.length && k < toChannels.length; k += 1) {
      if (mapping[k] >= 0 && mapping[k] === slot) {
        target = k;
        break;
      }
    }
    if (target < 0 || toFine[target] || slot >= fromChannels.length) continue;
    const oldMax = channelMaxValue(fromChannels[slot]);
    const newMax = channelMaxValue(toChannels[target]);
    const relay = textField(toChannels[target], 'role') === 'relay';
    track.slot = target;
    for (const key of arrayField(track, 'keys') ?? []) {
      const value = member(key, 'value');
      if (!isWholeIn(value, 0, 4294967295)) continue;
      key.value = relay ? (2 * value >= oldMax ? 255 : 0) : roundedScale(value, newMax, oldMax);
    }
    kept.push(track);
  }
  timeline.tracks = kept;
}

/**
 * @param {Record<string, any>} cue
 * @param {string} fixtureId
 * @param {unknown} from
 * @param {unknown} to
 * @param {boolean[]} toFine
 * @param {number[]} mapping
 */
function remapCue(cue, fixtureId, from, to, toFine, mapping) {
  const values = member(cue, 'values');
  const levels = member(values, fixtureId);
  if (Array.isArray(levels)) setMember(values, fixtureId, remapFixtureValues(from, to, levels, mapping));
  const transitions = member(cue, 'channelTransitions');
  const settings = member(transitions, fixtureId);
  if (isObject(settings)) {
    const rebuilt = remapTransitions(settings, to, toFine, mapping);
    if (Object.keys(rebuilt).length === 0) deleteMember(transitions, fixtureId);
    else setMember(transitions, fixtureId, rebuilt);
  }
}

/**
 * Replaces a profile in a show, or moves its fixtures to another profile of the show when the new
 * profile's id names one; every fixture must still fit its universe. Returns the changed copy.
 * @param {unknown} show
 * @param {string} profileId
 * @param {unknown} newProfile
 * @param {number[]} [mapping] for each new channel, the old channel that supplies it, or -1
 */
export function replaceProfile(show, profileId, newProfile, mapping) {
  const profiles = arrayField(show, 'profiles');
  const oldIndex = profiles ? findProfile(profiles, profileId) : -1;
  if (oldIndex < 0) fail(PROFILE_GONE);
  const next = clone(/** @type {Record<string, any>} */ (show));
  const oldProfile = next.profiles[oldIndex];

  // 2. A new id that already names another profile moves the fixtures to that profile.
  const newId = textField(newProfile, 'id');
  const existing = newId !== profileId ? findProfile(next.profiles, newId) : -1;
  const used = existing >= 0 ? next.profiles[existing] : clone(newProfile);
  validateProfile(used);
  const usedCount = profileChannels(used).length;

  // 3. Fit test: the other fixtures first, then this profile's fixtures one by one in show order.
  /** @type {any[]} */
  const fixtures = arrayField(next, 'fixtures') ?? [];
  /** @type {Map<string, number>} */
  const channelCounts = new Map();
  for (const profile of next.profiles) {
    if (isObject(profile) && !channelCounts.has(textField(profile, 'id'))) {
      channelCounts.set(textField(profile, 'id'), profileChannels(profile).length);
    }
  }
  /** @param {unknown} fixture */
  const onOldProfile = (fixture) => isObject(fixture) && textField(fixture, 'profileId') === profileId;
  /** @type {Map<number, Int32Array>} */
  const table = new Map();
  /** @param {number} universe */
  const slotsOf = (universe) => {
    let slots = table.get(universe);
    if (!slots) {
      slots = new Int32Array(512).fill(-1);
      table.set(universe, slots);
    }
    return slots;
  };
  fixtures.forEach((fixture, i) => {
    if (!isObject(fixture) || onOldProfile(fixture)) return;
    const universe = finiteField(fixture, 'universe');
    const start = member(fixture, 'address');
    const count = channelCounts.get(textField(fixture, 'profileId'));
    if (universe === undefined || !isWholeIn(start, 1, 512) || count === undefined) return;
    const slots = slotsOf(universe);
    for (let a = start; a < start + count && a <= 512; a += 1) if (slots[a - 1] < 0) slots[a - 1] = i;
  });
  fixtures.forEach((fixture, i) => {
    if (!onOldProfile(fixture)) return;
    const universe = finiteField(fixture, 'universe');
    const start = member(fixture, 'address');
    if (universe === undefined || !isWholeIn(start, 1, 512)) return;
    const name = textField(fixture, 'name');
    if (start + usedCount - 1 > 512) fail(`${name} would extend past address 512 in Universe ${universe}.`);
    const slots = slotsOf(universe);
    for (let a = start; a < start + usedCount; a += 1) {
      if (slots[a - 1] >= 0) fail(`${name} would overlap ${textField(fixtures[slots[a - 1]], 'name')} in Universe ${universe}.`);
    }
    slots.fill(i, start - 1, start - 1 + usedCount);
  });

  // 4-5. Carry every cue's levels, transitions and timeline tracks over, then repoint the fixtures.
  const channelMapping = mapping ?? mapProfileChannels(oldProfile, used, true);
  const usedFine = fineSlots(used);
  const movedIds = fixtures.filter(onOldProfile).map((fixture) => textField(fixture, 'id'));
  for (const scene of arrayField(next, 'scenes') ?? []) {
    if (!isObject(scene)) continue;
    const steps = arrayField(member(scene, 'sequence'), 'steps');
    const timeline = member(scene, 'timeline');
    for (const fixtureId of movedIds) {
      remapCue(scene, fixtureId, oldProfile, used, usedFine, channelMapping);
      for (const step of steps ?? []) {
        if (isObject(step)) remapCue(step, fixtureId, oldProfile, used, usedFine, channelMapping);
      }
      if (isObject(timeline)) remapTracks(timeline, fixtureId, oldProfile, used, usedFine, channelMapping);
    }
  }
  for (const fixture of fixtures) {
    if (onOldProfile(fixture)) fixture.profileId = used.id;
  }

  // 6. The old profile gives way: removed when the fixtures moved to an existing one, else replaced.
  if (existing >= 0) next.profiles.splice(oldIndex, 1);
  else next.profiles[oldIndex] = used;
  return next;
}

/**
 * Removes a profile; its fixtures go with it (by the fixture-removal cascade) only when asked.
 * @param {unknown} show
 * @param {string} profileId
 * @param {boolean} removeFixtures
 */
export function removeProfile(show, profileId, removeFixtures) {
  const profiles = arrayField(show, 'profiles');
  const index = profiles ? findProfile(profiles, profileId) : -1;
  if (index < 0) fail(PROFILE_GONE);
  const users = (arrayField(show, 'fixtures') ?? [])
    .filter((fixture) => isObject(fixture) && textField(fixture, 'profileId') === profileId)
    .map((fixture) => textField(fixture, 'id'));
  if (users.length > 0 && !removeFixtures) fail('This profile is still in use by patched fixtures.');
  let next = clone(/** @type {Record<string, any>} */ (show));
  for (const fixtureId of users) next = removeFixture(next, fixtureId);
  next.profiles.splice(index, 1);
  return next;
}
