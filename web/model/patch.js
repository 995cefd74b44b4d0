// The patch: where each fixture listens, the rules that keep fixtures inside their universe and apart
// from one another, and the edits that add, move and remove fixtures while keeping every reference to
// them valid. Edits never change the show they are given: each works on a copy and returns it.
import {
  arrayField,
  clone,
  deleteMember,
  editableList,
  finiteField,
  hasMember,
  isFiniteNumber,
  isObject,
  isWholeIn,
  listField,
  member,
  stringField,
  textField,
} from './json.js';
import { profileChannels } from './channel_values.js';
import { removeFromLayout } from './fixture_layout.js';
import { PatchSlots, placementStart, UNIVERSE_SIZE, UniverseSlots } from './occupancy.js';
import { randomId } from './object_ids.js';
import { isProfileType } from './profiles.js';
import { forEachCue } from './scenes.js';
import { fail, isKey, duplicateMessage, isTextField } from './value_rules.js';

const NO_FIXTURE = 'That fixture is no longer patched.';
const NO_UNIVERSE = 'Choose a universe.';
const OUT_OF_RANGE = 'This fixture must fit within addresses 1–512.';
const MAX_FIXTURES = 512;

/**
 * @param {any[]} list
 * @param {string} id
 */
const indexById = (list, id) => list.findIndex((entry) => stringField(entry, 'id') === id);

/**
 * @param {unknown} show
 * @param {unknown} universe
 */
function hasUniverse(show, universe) {
  return (
    Number.isFinite(universe) &&
    listField(show, 'universes').some((entry) => finiteField(entry, 'id') === universe)
  );
}

/**
 * Channel count of every profile by id, first entry winning.
 * @param {unknown} show
 */
function channelCounts(show) {
  /** @type {Map<string, number>} */
  const counts = new Map();
  for (const profile of listField(show, 'profiles')) {
    const id = stringField(profile, 'id');
    if (id !== undefined && !counts.has(id)) counts.set(id, profileChannels(profile).length);
  }
  return counts;
}

/**
 * The fixture's channel count by its profile, or undefined when the show has no such profile.
 * @param {Map<string, number>} counts @param {unknown} fixture
 */
function channelCountOf(counts, fixture) {
  const profileId = stringField(fixture, 'profileId');
  return profileId === undefined ? undefined : counts.get(profileId);
}

const BODY_KEYS = new Set(['length', 'depth', 'height']);

/** @param {unknown} body */
function isBodySize(body) {
  if (!isObject(body)) return false;
  const keys = Object.keys(body);
  return (
    keys.length > 0 &&
    keys.every(
      (key) => BODY_KEYS.has(key) && isFiniteNumber(body[key]) && body[key] > 0 && body[key] <= 1000000,
    )
  );
}

// ---- Checks inside validateShow (after the universes and profiles) ----------------------------

/** @param {Record<string, any>} show */
export function validateFixtures(show) {
  const counts = channelCounts(show);
  const universes = new Set(listField(show, 'universes').map((universe) => finiteField(universe, 'id')));
  const slots = new PatchSlots(); // filled as the fixtures pass
  const fixtures = listField(show, 'fixtures');
  fixtures.forEach((fixture, i) => {
    // 1-3. Name and ID, body size, icon.
    if (!isKey(member(fixture, 'id')) || !isTextField(fixture, 'name'))
      fail('A fixture is missing a name or ID.');
    const name = fixture.name;
    if (hasMember(fixture, 'bodyFt') && !isBodySize(fixture.bodyFt)) {
      fail('Enter positive fixture dimensions in feet, or leave unknown dimensions blank.');
    }
    if (hasMember(fixture, 'icon') && !isProfileType(fixture.icon)) fail('Invalid fixture icon.');
    // Profile and universe.
    const count = channelCountOf(counts, fixture);
    const universe = finiteField(fixture, 'universe');
    if (count === undefined || universe === undefined || !universes.has(universe)) {
      fail(`${name} needs a valid profile and universe.`);
    }
    // Inside the universe.
    const start = placementStart(member(fixture, 'address'), count);
    if (start === undefined) fail(`${name} overflows its universe.`);
    // Apart from every earlier fixture of the list.
    const taken = slots.universe(universe);
    const other = taken.firstHolder(start, count);
    if (other >= 0) fail(`${name} overlaps ${textField(fixtures[other], 'name')}.`);
    taken.place(start, count, i);
  });
  const ids = new Set();
  for (const fixture of fixtures) {
    if (ids.has(fixture.id)) fail(duplicateMessage('fixture ID'));
    ids.add(fixture.id);
  }
}

// ---- Placement ----------------------------------------------------------------------------------

/**
 * address + channel count - 1, or undefined when the address is not a whole number.
 * @param {unknown} fixture
 * @param {unknown} profile
 */
export function fixtureLastAddress(fixture, profile) {
  const address = member(fixture, 'address');
  return Number.isInteger(address) ? address + profileChannels(profile).length - 1 : undefined;
}

/**
 * The universe's slots, from every fixture of it except the one left out.
 * @param {unknown} show
 * @param {unknown} universe
 * @param {string} [leaveOut] the id of a fixture to leave out; empty leaves none out
 */
export function universeOccupancy(show, universe, leaveOut = '') {
  if (!Number.isFinite(universe)) return new UniverseSlots();
  const counts = channelCounts(show);
  const slots = new PatchSlots(
    listField(show, 'fixtures'),
    (fixture) => channelCountOf(counts, fixture),
    (fixture) =>
      finiteField(fixture, 'universe') === universe &&
      (leaveOut === '' || stringField(fixture, 'id') !== leaveOut),
  );
  return slots.universe(/** @type {number} */ (universe));
}

/**
 * The empty text when `count` addresses from `address` are free in the universe, else the sentence
 * of the first broken rule. The patch dialog shows it while the user types.
 * @param {unknown} show
 * @param {unknown} universe
 * @param {unknown} address
 * @param {number} count
 * @param {string} [leaveOut]
 */
export function checkPatch(show, universe, address, count, leaveOut = '') {
  if (!hasUniverse(show, universe)) return NO_UNIVERSE;
  const start = placementStart(address, count);
  if (start === undefined) return OUT_OF_RANGE;
  const holder = universeOccupancy(show, universe, leaveOut).firstHolder(start, count);
  return holder >= 0
    ? `Those addresses overlap ${textField(listField(show, 'fixtures')[holder], 'name')}.`
    : '';
}

/**
 * The first start address of `count` free addresses in a row (first fit), or null.
 * @param {unknown} show
 * @param {unknown} universe
 * @param {number} count
 * @param {string} [leaveOut]
 * @returns {number | null}
 */
export function findFreeAddress(show, universe, count, leaveOut = '') {
  if (!(count >= 1 && count <= UNIVERSE_SIZE)) return null;
  return universeOccupancy(show, universe, leaveOut).firstFit(count);
}

// ---- Show edits ---------------------------------------------------------------------------------

/**
 * Repatches one fixture.
 * @param {unknown} show
 * @param {string} fixtureId
 * @param {unknown} universe
 * @param {unknown} address
 */
export function moveFixture(show, fixtureId, universe, address) {
  const index = indexById(listField(show, 'fixtures'), fixtureId);
  if (index < 0) fail(NO_FIXTURE);
  const next = clone(/** @type {Record<string, any>} */ (show));
  const count = channelCountOf(channelCounts(next), next.fixtures[index]) ?? 0;
  const problem = checkPatch(next, universe, address, count, fixtureId);
  if (problem !== '') fail(problem);
  next.fixtures[index].universe = universe;
  next.fixtures[index].address = address;
  return next;
}

const isWhiteSpace = (/** @type {string} */ c) => /^\s$/.test(c);

/**
 * The name fixture k (from 0) of a block of `quantity` gets.
 * @param {string} baseName
 * @param {string} profileName
 * @param {number} quantity
 * @param {number} k
 */
export function newFixtureName(baseName, profileName, quantity, k) {
  const base = baseName.trim() || profileName;
  if (quantity === 1) return base;
  const number = String(k + 1);
  const limit = 64 - number.length - 1;
  // Collapse white-space runs and cut at `limit` UTF-16 units without splitting a surrogate pair.
  let cut = '';
  let pendingSpace = false;
  for (const c of base) {
    if (isWhiteSpace(c)) {
      pendingSpace = true;
      continue;
    }
    if (pendingSpace) {
      pendingSpace = false;
      if (cut.length + 1 > limit) break;
      cut += ' ';
    }
    if (cut.length + c.length > limit) break;
    cut += c;
  }
  // A lone leading surrogate from the input would dangle at the cut.
  if (/[\uD800-\uDBFF]$/.test(cut)) cut = cut.slice(0, -1);
  return `${cut.trim()} ${number}`;
}

/**
 * @typedef {{
 *   profile: unknown,
 *   universe: unknown,
 *   address?: unknown,
 *   quantity?: unknown,
 *   baseName?: string,
 *   icon?: string,
 *   bodyFt?: unknown,
 * }} NewFixtures
 * `address` undefined or null: the first free block is used. `quantity` 1 to 24 (default 1). A blank
 * `baseName` takes the profile's name.
 */
/**
 * Patches a block of new fixtures; existing cues leave them alone until someone programs them.
 * @param {unknown} show
 * @param {NewFixtures} request
 * @param {(prefix: string) => string} [newId]
 */
export function addFixtures(show, request, newId = randomId) {
  const quantity = request.quantity === undefined ? 1 : request.quantity;
  if (!isWholeIn(quantity, 1, 24)) fail('Enter a quantity from 1 to 24.');
  const channels = profileChannels(request.profile).length;
  const total = channels * quantity;
  let start = request.address;
  if (start === undefined || start === null) {
    start = findFreeAddress(show, request.universe, total);
    if (start === null) fail('No contiguous space for these fixtures.');
  }
  const problem = checkPatch(show, request.universe, start, total);
  if (problem !== '') fail(problem);
  if (listField(show, 'fixtures').length + quantity > MAX_FIXTURES)
    fail(`The fixture limit is ${MAX_FIXTURES}.`);
  const first = /** @type {number} */ (start);
  const next = clone(/** @type {Record<string, any>} */ (show));
  const profileId = textField(request.profile, 'id');
  const profileName = textField(request.profile, 'name');
  const fixtures = editableList(next, 'fixtures');
  const added = [];
  for (let k = 0; k < quantity; k += 1) {
    /** @type {Record<string, any>} */
    const fixture = {
      id: newId('fixture'),
      name: newFixtureName(request.baseName ?? '', profileName, quantity, k),
      profileId,
      universe: request.universe,
      address: first + k * channels,
    };
    if (request.icon !== undefined) fixture.icon = request.icon;
    if (request.bodyFt !== undefined) fixture.bodyFt = clone(request.bodyFt);
    added.push(fixture.id);
    fixtures.push(fixture);
  }
  forEachCue(next, (cue) => editableList(cue, 'released').push(...added));
  return next;
}

/**
 * Removes a fixture and every reference to it: map placement, layout, levels, transitions, released
 * lists and timeline tracks.
 * @param {unknown} show
 * @param {string} fixtureId
 */
export function removeFixture(show, fixtureId) {
  const index = indexById(listField(show, 'fixtures'), fixtureId);
  if (index < 0) fail(NO_FIXTURE);
  const next = clone(/** @type {Record<string, any>} */ (show));
  next.fixtures.splice(index, 1);
  const map = member(next, 'sanctuaryMap');
  if (isObject(map)) deleteMember(member(map, 'fixtures'), fixtureId);
  const layout = member(next, 'fixtureLayout');
  if (Array.isArray(layout)) next.fixtureLayout = removeFromLayout(layout, [fixtureId]);
  forEachCue(next, (cue) => {
    deleteMember(member(cue, 'values'), fixtureId);
    deleteMember(member(cue, 'channelTransitions'), fixtureId);
    const released = member(cue, 'released');
    if (Array.isArray(released)) cue.released = released.filter((id) => id !== fixtureId);
    const tracks = arrayField(member(cue, 'timeline'), 'tracks');
    if (tracks) cue.timeline.tracks = tracks.filter((track) => stringField(track, 'fixture') !== fixtureId);
  });
  return next;
}
