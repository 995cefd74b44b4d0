// Show edits that change a profile under its fixtures: replacing a profile (carrying every cue's
// levels, transitions and timeline tracks over to the new channels) and removing one. They sit apart
// from the profile rules because they reach into the patch and the scenes.
import {
  arrayField,
  clone,
  deleteMember,
  isObject,
  isWholeIn,
  member,
  setMember,
  stringField,
  textField,
} from './json.js';
import { PatchSlots, placementOf, UNIVERSE_SIZE } from './occupancy.js';
import { removeFixture } from './patch.js';
import { mapProfileChannels, remapFixtureValues } from './channel_mapping.js';
import { channelMaxValue, fineSlots, hasEditableTransition, profileChannels } from './channel_values.js';
import { validateProfile } from './profiles.js';
import { forEachCue } from './scenes.js';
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
 * Step 3: each fixture on the old profile, in show order, must fit with the new channel count among
 * the fixtures of other profiles and those of this profile placed before it.
 * @param {any[]} fixtures @param {any[]} profiles @param {string} profileId @param {number} usedCount
 */
function checkFit(fixtures, profiles, profileId, usedCount) {
  /** @type {Map<string, number>} */
  const channelCounts = new Map();
  for (const profile of profiles) {
    if (isObject(profile) && !channelCounts.has(textField(profile, 'id'))) {
      channelCounts.set(textField(profile, 'id'), profileChannels(profile).length);
    }
  }
  /** @param {unknown} fixture */
  const onOldProfile = (fixture) => textField(fixture, 'profileId') === profileId;
  const slots = new PatchSlots(
    fixtures,
    (fixture) => channelCounts.get(textField(fixture, 'profileId')),
    (fixture) => !onOldProfile(fixture),
  );
  fixtures.forEach((fixture, i) => {
    if (!isObject(fixture) || !onOldProfile(fixture)) return;
    const placement = placementOf(fixture);
    if (placement === undefined) return;
    const { universe, start } = placement;
    const name = textField(fixture, 'name');
    if (start + usedCount - 1 > UNIVERSE_SIZE)
      fail(`${name} would extend past address 512 in Universe ${universe}.`);
    const taken = slots.universe(universe);
    const other = taken.firstHolder(start, usedCount);
    if (other >= 0)
      fail(`${name} would overlap ${textField(fixtures[other], 'name')} in Universe ${universe}.`);
    taken.place(start, usedCount, i);
  });
}

/**
 * Step 5: each moved fixture's levels and transitions in every cue, and its tracks in every timeline.
 * @param {Record<string, any>} show @param {string[]} movedIds @param {unknown} from @param {unknown} to
 * @param {number[]} mapping
 */
function carryCues(show, movedIds, from, to, mapping) {
  const toFine = fineSlots(to);
  forEachCue(show, (cue) => {
    for (const fixtureId of movedIds) remapCue(cue, fixtureId, from, to, toFine, mapping);
  });
  for (const scene of arrayField(show, 'scenes') ?? []) {
    const timeline = member(scene, 'timeline');
    if (!isObject(timeline)) continue;
    for (const fixtureId of movedIds) remapTracks(timeline, fixtureId, from, to, toFine, mapping);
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
  // The profile is still in the show.
  const profiles = arrayField(show, 'profiles');
  const oldIndex = profiles ? findProfile(profiles, profileId) : -1;
  if (oldIndex < 0) fail(PROFILE_GONE);
  const next = clone(/** @type {Record<string, any>} */ (show));
  const oldProfile = next.profiles[oldIndex];

  // A new id that already names another profile moves the fixtures to that profile.
  const newId = textField(newProfile, 'id');
  const existing = newId !== profileId ? findProfile(next.profiles, newId) : -1;
  const used = existing >= 0 ? next.profiles[existing] : clone(newProfile);
  validateProfile(used);
  const usedCount = profileChannels(used).length;

  // Every fixture on the old profile still fits with the new channel count.
  /** @type {any[]} */
  const fixtures = arrayField(next, 'fixtures') ?? [];
  /** @param {unknown} fixture */
  const onOldProfile = (fixture) => isObject(fixture) && textField(fixture, 'profileId') === profileId;
  checkFit(fixtures, next.profiles, profileId, usedCount);

  // The mapping given, or the default one.
  const channelMapping = mapping ?? mapProfileChannels(oldProfile, used, true);

  // The cues follow the fixtures to the new profile, then the fixtures are repointed.
  const movedIds = fixtures.filter(onOldProfile).map((fixture) => textField(fixture, 'id'));
  carryCues(next, movedIds, oldProfile, used, channelMapping);
  for (const fixture of fixtures) {
    if (onOldProfile(fixture)) fixture.profileId = used.id;
  }

  // The old profile gives way: removed when the fixtures moved to an existing one, else replaced.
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
