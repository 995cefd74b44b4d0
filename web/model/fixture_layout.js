// The fixture layout: the order and grouping of fixture tiles in the programming screen, its check
// inside validateShow and the edits that group and place tiles.
import {
  arrayField,
  clone,
  finiteField,
  hasMember,
  listField,
  member,
  stringField,
  textField,
} from './json.js';
import { randomId } from './object_ids.js';
import { fail, isKey, isList, isTextField } from './value_rules.js';

const NO_FIXTURE = 'That fixture is no longer patched.';
const NO_TARGET = 'Choose a fixture to place this beside.';
const NO_GROUP_NAME = 'Enter a group name.';
const BAD_GROUP = 'Invalid fixture group.';
const BAD_LAYOUT_FIXTURE = 'Unknown or repeated fixture in the layout.';

/**
 * @param {any[]} list
 * @param {string} id
 */
const indexById = (list, id) => list.findIndex((entry) => stringField(entry, 'id') === id);

/** @param {Record<string, any>} show */
export function validateFixtureLayout(show) {
  if (!hasMember(show, 'fixtureLayout')) return;
  const layout = show.fixtureLayout;
  if (!isList(layout, 512)) fail('Invalid fixture layout.');
  const fixtureIds = new Set(listField(show, 'fixtures').map((fixture) => textField(fixture, 'id')));
  const seen = new Set();
  const groups = new Set();
  /** @param {unknown} id */
  const place = (id) => {
    if (typeof id !== 'string' || !fixtureIds.has(id) || seen.has(id)) fail(BAD_LAYOUT_FIXTURE);
    seen.add(id);
  };
  for (const entry of layout) {
    if (typeof entry === 'string') {
      place(entry);
      continue;
    }
    const id = member(entry, 'id');
    if (
      !isKey(id) ||
      fixtureIds.has(id) ||
      groups.has(id) ||
      !isTextField(entry, 'name') ||
      !isList(member(entry, 'members'), 512, 2)
    ) {
      fail(BAD_GROUP);
    }
    groups.add(id);
    for (const fixtureId of entry.members) place(fixtureId);
  }
}

/**
 * The stored layout followed by every fixture it does not mention, by universe and then address.
 * @param {unknown} show
 * @returns {any[]}
 */
export function effectiveLayout(show) {
  const layout = clone(arrayField(show, 'fixtureLayout') ?? []);
  const mentioned = new Set();
  for (const entry of layout) {
    if (typeof entry === 'string') mentioned.add(entry);
    else for (const id of arrayField(entry, 'members') ?? []) if (typeof id === 'string') mentioned.add(id);
  }
  const loose = [];
  for (const fixture of listField(show, 'fixtures')) {
    const id = stringField(fixture, 'id');
    if (id === undefined || mentioned.has(id)) continue;
    mentioned.add(id);
    loose.push({
      universe: finiteField(fixture, 'universe') ?? 0,
      address: finiteField(fixture, 'address') ?? 0,
      id,
    });
  }
  /** @param {number} x @param {number} y */
  const compare = (x, y) => (x < y ? -1 : y < x ? 1 : 0);
  loose.sort((a, b) => compare(a.universe, b.universe) || compare(a.address, b.address));
  return [...layout, ...loose.map((entry) => entry.id)];
}

/**
 * Drops loose entries with those ids and takes them out of groups; a group left with one member
 * becomes that member as a loose entry, and one left with none vanishes.
 * @param {any[]} layout
 * @param {string[]} ids
 */
export function removeFromLayout(layout, ids) {
  const removed = new Set(ids);
  /** @param {unknown} id */
  const isRemoved = (id) => typeof id === 'string' && removed.has(id);
  const result = [];
  for (const entry of layout) {
    if (typeof entry === 'string') {
      if (!isRemoved(entry)) result.push(entry);
      continue;
    }
    const members = arrayField(entry, 'members');
    if (!members) {
      result.push(entry);
      continue;
    }
    const kept = members.filter((id) => !isRemoved(id));
    if (kept.length >= 2) result.push({ ...clone(entry), members: kept });
    else if (kept.length === 1) result.push(kept[0]);
  }
  return result;
}

/**
 * Where a fixture sits in a layout: the entry, and the member index when it is inside a group.
 * @param {any[]} layout
 * @param {string} id
 * @returns {{ entry: number, member?: number } | undefined}
 */
function locate(layout, id) {
  for (let i = 0; i < layout.length; i += 1) {
    const entry = layout[i];
    if (typeof entry === 'string') {
      if (entry === id) return { entry: i };
      continue;
    }
    const at = (arrayField(entry, 'members') ?? []).indexOf(id);
    if (at >= 0) return { entry: i, member: at };
  }
  return undefined;
}

/**
 * @param {unknown} show
 * @param {string} id
 */
const hasFixture = (show, id) => indexById(listField(show, 'fixtures'), id) >= 0;

/**
 * Groups the fixtures where the first of them sits in the effective layout.
 * @param {unknown} show
 * @param {string[]} ids
 * @param {unknown} name
 * @param {string} [groupId] empty: a new "group" id is made
 * @param {(prefix: string) => string} [newId]
 */
export function groupFixtures(show, ids, name, groupId = '', newId = randomId) {
  if (typeof name !== 'string' || name.trim() === '') fail(NO_GROUP_NAME);
  if (ids.length < 2 || ids.length > 512) fail(BAD_GROUP);
  for (const id of ids) if (!hasFixture(show, id)) fail(NO_FIXTURE);
  const layout = effectiveLayout(show);
  const position = /** @type {{ entry: number }} */ (locate(layout, ids[0])).entry;
  const group = { id: groupId === '' ? newId('group') : groupId, name: name.trim(), members: [...ids] };
  const next = clone(/** @type {Record<string, any>} */ (show));
  next.fixtureLayout = [
    ...removeFromLayout(layout.slice(0, position), ids),
    group,
    ...removeFromLayout(layout.slice(position), ids),
  ];
  return next;
}

/**
 * Drops one fixture tile before or after another, or into the other's group ("group").
 * @param {unknown} show
 * @param {string} moving
 * @param {string} target
 * @param {string} position "before", "after" or "group"
 * @param {unknown} [groupName] used when "group" starts a new group
 * @param {string} [groupId]
 * @param {(prefix: string) => string} [newId]
 */
export function placeFixtureTile(
  show,
  moving,
  target,
  position,
  groupName = null,
  groupId = '',
  newId = randomId,
) {
  if (moving === target) return clone(show);
  if (!hasFixture(show, moving)) fail(NO_FIXTURE);
  if (position !== 'before' && position !== 'after' && position !== 'group') fail(NO_TARGET);
  let layout = effectiveLayout(show);
  const targetAt = locate(layout, target);
  if (!targetAt) fail(NO_TARGET);
  if (targetAt.member === undefined && position === 'group') {
    return groupFixtures(show, [target, moving], groupName, groupId, newId);
  }
  const next = clone(/** @type {Record<string, any>} */ (show));
  const movingAt = locate(layout, moving);
  if (targetAt.member !== undefined && movingAt?.member !== undefined && movingAt.entry === targetAt.entry) {
    if (position === 'group') return next;
    const members = layout[targetAt.entry].members;
    members.splice(movingAt.member, 1);
    const at = /** @type {number} */ (locate(layout, target)?.member) + (position === 'after' ? 1 : 0);
    members.splice(at, 0, moving);
    next.fixtureLayout = layout;
    return next;
  }
  layout = removeFromLayout(layout, [moving]);
  const place = /** @type {{ entry: number, member?: number }} */ (locate(layout, target));
  if (place.member !== undefined) {
    const members = layout[place.entry].members;
    const at = position === 'group' ? members.length : place.member + (position === 'after' ? 1 : 0);
    members.splice(at, 0, moving);
  } else {
    layout.splice(place.entry + (position === 'after' ? 1 : 0), 0, moving);
  }
  next.fixtureLayout = layout;
  return next;
}
