// The small pure readings the Settings tabs show or apply: Art-Net addresses as a node's settings
// page writes them, wall button keys as typed, release labels, backup names and counts.
import { isTriggerKey } from '../../model/value_rules.js';

/** @typedef {import('../../types.js').Show} Show */

/**
 * A 15-bit Art-Net port address written net.sub-net.universe.
 * @param {number} address
 */
export const artNetAddressText = (address) => `${address >> 8}.${(address >> 4) & 15}.${address & 15}`;

/**
 * The Art-Net address a universe is routed to, or the one proposed for it: its number minus 1, so
 * universe 1 lands on address 0 as nodes ship.
 * @param {Show} show @param {number} universe
 */
export function routeAddress(show, universe) {
  const route = (Array.isArray(show?.outputs) ? show.outputs : []).find(
    (entry) => entry?.universe === universe,
  );
  return route ? route.portAddress : Math.max(0, universe - 1);
}

export const TRIGGER_KEY_MESSAGE = 'Enter a button key with 2–40 lowercase letters, numbers or dashes.';

/**
 * The key a volunteer typed, as it is stored; null when it breaks the wall trigger key rule.
 * @param {string} typed
 */
export function triggerKeyOf(typed) {
  const key = typed.trim().toLowerCase();
  return isTriggerKey(key) ? key : null;
}

/**
 * "version · date · revision" of a build record, or null when it has none.
 * @param {any} record
 */
export function versionLabel(record) {
  if (!record || typeof record.version !== 'string') return null;
  return `${record.version} · ${String(record.date ?? '').slice(0, 10)} · ${String(record.revision ?? '').slice(0, 8)}`;
}

/** @param {number} count */
export const pixelCountText = (count) => `${count} ${count === 1 ? 'pixel' : 'pixels'}`;

/**
 * What a backup holds, as its restore confirmation shows it: cues count each scene and each of its
 * steps.
 * @param {Show} show
 */
export function backupCounts(show) {
  const fixtures = Array.isArray(show?.fixtures) ? show.fixtures.length : 0;
  const scenes = Array.isArray(show?.scenes) ? show.scenes : [];
  const cues = scenes.reduce(
    (total, scene) => total + 1 + (Array.isArray(scene?.sequence?.steps) ? scene.sequence.steps.length : 0),
    0,
  );
  return `${fixtures} fixtures · ${scenes.length} scenes · ${cues} cues`;
}

/**
 * The download name of a backup: the show name reduced to lower-case letters and digits joined by
 * dashes, then the save time to the second.
 * @param {string} showName @param {string} savedAt an ISO time such as 2026-03-01T14:05:09.123Z
 */
export function backupFileName(showName, savedAt) {
  const base =
    String(showName)
      .normalize('NFKC')
      .replace(/[^\p{L}\p{N}]+/gu, '-')
      .replace(/^-+|-+$/g, '')
      .toLowerCase() || 'pellora-lighting';
  const time = savedAt.replace(/:/g, '-').replace(/\.\d{3}Z$/, 'Z');
  return `${base}-${time}.pellora.json`;
}

/**
 * An address from the console or the workspace as a link target: only web addresses, so a stored
 * or returned value can never run script in this page. Null for anything else.
 * @param {unknown} address
 */
export function webAddress(address) {
  if (typeof address !== 'string') return null;
  try {
    const url = new URL(address);
    return url.protocol === 'https:' || url.protocol === 'http:' ? url.href : null;
  } catch {
    return null;
  }
}
