// Show profiles made from the fixture catalog: one per DMX personality of a catalog model, its
// channels copied out of the model's channel pool, each checked with the profile rules before it is
// offered.
import { arrayField, clone, isObject, member, textField } from './json.js';
import { validateProfile } from './profiles.js';

/**
 * @typedef {{ id: string, mode: string, slots: number, short?: string }} CatalogMode
 * @typedef {{ key: string, manufacturer: string, name: string, type: string, revision: string,
 *   modes: CatalogMode[], part?: string, aliases?: string[], documentation?: string }} CatalogEntry
 * @typedef {{ channels: object[], keys: number[][] }} CatalogPart
 */

export const CATALOG_UNAVAILABLE = 'The fixture catalog could not be loaded.';

/**
 * The profile of one personality of a catalog model, checked; throws with the first broken rule.
 * @param {CatalogEntry} entry the model's index entry
 * @param {CatalogPart} part the model's value in its shard file
 * @param {number} modeIndex
 */
export function catalogProfile(entry, part, modeIndex) {
  const mode = arrayField(entry, 'modes')?.[modeIndex];
  const keys = arrayField(part, 'keys')?.[modeIndex];
  const pool = arrayField(part, 'channels');
  if (
    !isObject(mode) ||
    !Array.isArray(keys) ||
    !pool ||
    !keys.every((index) => Number.isInteger(index) && isObject(pool[index]))
  ) {
    throw new Error(CATALOG_UNAVAILABLE);
  }
  const profile = {
    id: member(mode, 'id'),
    name: member(entry, 'name'),
    mode: member(mode, 'mode'),
    manufacturer: member(entry, 'manufacturer'),
    type: member(entry, 'type'),
    channels: keys.map((index) => clone(pool[index])),
    source: { kind: 'ofl', key: member(entry, 'key'), revision: member(entry, 'revision') },
  };
  return validateProfile(profile);
}

/**
 * Every personality of a catalog model, in the catalog's order.
 * @param {CatalogEntry} entry
 * @param {CatalogPart} part
 */
export function catalogProfiles(entry, part) {
  return (arrayField(entry, 'modes') ?? []).map((_, i) => catalogProfile(entry, part, i));
}

/** The Open Fixture Library's own page of a catalog model. @param {CatalogEntry} entry */
export function catalogModelPage(entry) {
  return `https://open-fixture-library.org/${textField(entry, 'key')}`;
}
