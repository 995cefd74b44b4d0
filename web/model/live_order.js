// The Live layout order: the sequence of scene buttons on the Live screen, a list of scene ids kept
// outside the show document and carried in backups.
import { arrayField, isObject, member, stringField } from './json.js';
import { matchesKeyPattern } from './value_rules.js';

/**
 * The ids of the show's scenes in show order.
 * @param {unknown} show
 * @returns {string[]}
 */
export function sceneIds(show) {
  return (arrayField(show, 'scenes') ?? [])
    .map((scene) => stringField(scene, 'id'))
    .filter((id) => id !== undefined);
}

/**
 * The saved entries that are current ids (each once, first occurrence), then the other current ids
 * in their own order. `saved` may be anything; only an array contributes.
 * @param {unknown[]} currentIds
 * @param {unknown} saved
 */
export function mergeLiveOrder(currentIds, saved) {
  const current = new Set(currentIds.filter((id) => typeof id === 'string'));
  const placed = new Set();
  const merged = [];
  for (const id of [
    ...(Array.isArray(saved) ? saved.filter((entry) => current.has(entry)) : []),
    ...currentIds,
  ]) {
    if (typeof id === 'string' && !placed.has(id)) {
      placed.add(id);
      merged.push(id);
    }
  }
  return merged;
}

/**
 * Moves move.source before or after move.target; the same list comes back when the move does not
 * apply (same entries, unknown entries, unknown position), and callers treat that as no move.
 * @param {unknown[]} order
 * @param {unknown} move
 */
export function applyLiveMove(order, move) {
  const source = stringField(move, 'source');
  const target = stringField(move, 'target');
  const where = stringField(move, 'position');
  if (
    source === undefined ||
    target === undefined ||
    source === target ||
    (where !== 'before' && where !== 'after')
  ) {
    return order;
  }
  const from = order.indexOf(source);
  if (from < 0 || !order.includes(target)) return order;
  const moved = order.slice();
  moved.splice(from, 1);
  moved.splice(moved.indexOf(target) + (where === 'after' ? 1 : 0), 0, source);
  return moved;
}

/**
 * Slots holding subset entries receive the subset's entries in the subset's sequence.
 * @param {unknown[]} order
 * @param {unknown[]} subset
 */
export function reorderWithin(order, subset) {
  const members = new Set(subset.filter((id) => typeof id === 'string'));
  let next = 0;
  return order.map((slot) =>
    typeof slot === 'string' && members.has(slot) && next < subset.length ? subset[next++] : slot,
  );
}

/**
 * Exactly the keys source, target and position; two different scene ids; "before" or "after".
 * @param {unknown} move
 */
export function isLiveMove(move) {
  if (!isObject(move) || Object.keys(move).length !== 3) return false;
  const { source, target, position } = {
    source: member(move, 'source'),
    target: member(move, 'target'),
    position: member(move, 'position'),
  };
  return (
    matchesKeyPattern(source) &&
    matchesKeyPattern(target) &&
    source !== target &&
    (position === 'before' || position === 'after')
  );
}

/**
 * Whether a candidate Live order fits the show's scenes: empty, or every scene id exactly once.
 * @param {unknown} show
 * @param {unknown} candidate
 */
export function matchesLiveOrder(show, candidate) {
  if (!Array.isArray(candidate)) return false;
  if (candidate.length === 0) return true;
  const scenes = new Set(sceneIds(show));
  if (candidate.length !== scenes.size) return false;
  const seen = new Set();
  for (const id of candidate) {
    if (typeof id !== 'string' || !scenes.has(id) || seen.has(id)) return false;
    seen.add(id);
  }
  return true;
}
