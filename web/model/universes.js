// The show's universes: their check inside validateShow and the edits that add, rename and remove
// them while keeping the output routes pointed at universes that exist.
import { clone, editableList, finiteField, isObject, isWholeIn, listField, member } from './json.js';
import { duplicateMessage, fail, isText, isTextField } from './value_rules.js';

const NO_UNIVERSE = 'Choose a universe.';
const INVALID_UNIVERSE = 'Invalid universe.';
const MAX_UNIVERSES = 32;

/** @param {Record<string, any>} show */
export function validateUniverses(show) {
  const universes = listField(show, 'universes');
  for (const universe of universes) {
    if (!isWholeIn(member(universe, 'id'), 1, 32768) || !isTextField(universe, 'name'))
      fail(INVALID_UNIVERSE);
  }
  const seen = new Set();
  for (const universe of universes) {
    if (seen.has(universe.id)) fail(duplicateMessage('universe number'));
    seen.add(universe.id);
  }
}

/**
 * The lowest positive whole number no universe uses.
 * @param {unknown} show
 */
export function nextUniverseNumber(show) {
  const used = new Set(listField(show, 'universes').map((universe) => finiteField(universe, 'id')));
  let number = 1;
  while (used.has(number)) number += 1;
  return number;
}

/** @param {any[]} universes */
function sortUniverses(universes) {
  /** @param {unknown} universe */
  const numberOf = (universe) => finiteField(universe, 'id') ?? 0;
  universes.sort((a, b) => {
    const x = numberOf(a);
    const y = numberOf(b);
    return x < y ? -1 : y < x ? 1 : 0;
  });
}

/**
 * @param {unknown} show
 * @param {unknown} number
 */
function universeIndex(show, number) {
  if (!Number.isFinite(number)) return -1;
  return listField(show, 'universes').findIndex((universe) => finiteField(universe, 'id') === number);
}

/**
 * Adds a universe; `number` null or undefined takes nextUniverseNumber. Universes stay sorted.
 * @param {unknown} show
 * @param {unknown} number
 * @param {unknown} name
 */
export function addUniverse(show, number, name) {
  if (!isObject(show)) fail(INVALID_UNIVERSE);
  const id = number === null || number === undefined ? nextUniverseNumber(show) : number;
  if (!isWholeIn(id, 1, 32768) || !isText(name)) fail(INVALID_UNIVERSE);
  if (universeIndex(show, id) >= 0) fail(duplicateMessage('universe number'));
  const next = clone(show);
  const universes = editableList(next, 'universes');
  if (universes.length >= MAX_UNIVERSES) fail('A show can have up to 32 universes.');
  universes.push({ id, name });
  sortUniverses(universes);
  return next;
}

/**
 * @param {unknown} show
 * @param {unknown} number
 * @param {unknown} name
 */
export function renameUniverse(show, number, name) {
  const index = universeIndex(show, number);
  if (index < 0) fail(NO_UNIVERSE);
  if (!isText(name)) fail(INVALID_UNIVERSE);
  const next = clone(/** @type {Record<string, any>} */ (show));
  next.universes[index].name = name;
  sortUniverses(next.universes);
  return next;
}

/**
 * Allowed while another universe exists and no fixture is patched in this one.
 * @param {unknown} show
 * @param {unknown} number
 */
export function canRemoveUniverse(show, number) {
  if (universeIndex(show, number) < 0 || listField(show, 'universes').length < 2) return false;
  return !listField(show, 'fixtures').some((fixture) => finiteField(fixture, 'universe') === number);
}

/**
 * Removes a universe with its Art-Net routes, and the USB output when it points at it.
 * @param {unknown} show
 * @param {unknown} number
 */
export function removeUniverse(show, number) {
  const index = universeIndex(show, number);
  if (index < 0) fail(NO_UNIVERSE);
  if (listField(show, 'universes').length < 2) fail('A show needs at least one universe.');
  if (!canRemoveUniverse(show, number)) fail('Move or remove the fixtures in this universe first.');
  const next = clone(/** @type {Record<string, any>} */ (show));
  next.universes.splice(index, 1);
  const outputs = member(next, 'outputs');
  if (Array.isArray(outputs)) {
    next.outputs = outputs.filter((route) => !(isObject(route) && finiteField(route, 'universe') === number));
  }
  const usb = member(next, 'usbOutput');
  if (isObject(usb) && finiteField(usb, 'universe') === number) delete next.usbOutput;
  return next;
}
