// Putting a chosen profile into the show: a catalog personality, a standard LED template or a pack.
// A profile the show already holds is used again rather than added twice, and the show's limit of
// 100 profiles is kept. Each returns a new show; the one given is not changed.
import { inferBeam } from './catalog_beams.js';
import { ledTemplates } from './catalog_groups.js';
import { arrayField, clone, deepEqual, member, textField } from './json.js';
import { randomId } from './object_ids.js';
import { validateProfile } from './profiles.js';
import { fail } from './value_rules.js';

export const MAX_PROFILES = 100;
export const PROFILE_LIMIT =
  'Remove an unused profile before adding another. The show can store 100 profiles.';

/** @param {unknown} profile */
const sourceKind = (profile) => textField(member(profile, 'source'), 'kind');

/** Same manufacturer, name, mode, type, channels and beam. */
function sameContent(a, b) {
  return ['manufacturer', 'name', 'mode', 'type', 'channels', 'beam'].every((key) =>
    deepEqual(member(a, key), member(b, key)),
  );
}

/**
 * @typedef {{ show: object, profile: object, added: boolean }} Saved
 */

/**
 * @param {object} show
 * @param {object} profile
 * @returns {Saved}
 */
function added(show, profile) {
  const profiles = arrayField(show, 'profiles') ?? [];
  if (profiles.length >= MAX_PROFILES) fail(PROFILE_LIMIT);
  return { show: { ...show, profiles: [...profiles, profile] }, profile, added: true };
}

/**
 * Saves a catalog profile (Open Fixture Library or manufacturer chart, or any other chosen profile):
 * the show's profile of the same id, else for other sources one of the same source kind and content,
 * else a copy, given the inferred beam when it came from the catalog and has none.
 * @param {object} show
 * @param {object} profile a profile made by `catalogProfile` or `manufacturerProfiles`
 * @param {Record<string, unknown>} [angles] the catalog's beam-angle table
 * @returns {Saved}
 */
export function saveCatalogProfile(show, profile, angles = {}) {
  const profiles = arrayField(show, 'profiles') ?? [];
  const id = textField(profile, 'id');
  const sameId = profiles.find((candidate) => textField(candidate, 'id') === id);
  if (sameId) return { show, profile: sameId, added: false };
  const copy = /** @type {Record<string, any>} */ (clone(profile));
  const kind = sourceKind(profile);
  if ((kind === 'ofl' || kind === 'manufacturer') && member(copy, 'beam') === undefined) {
    const beam = inferBeam(copy, angles);
    if (beam.type !== 'unknown') copy.beam = beam;
  }
  if (kind !== 'ofl') {
    const same = profiles.find((candidate) => sourceKind(candidate) === kind && sameContent(candidate, copy));
    if (same) return { show, profile: same, added: false };
  }
  return added(show, validateProfile(copy));
}

/**
 * A profile the show does not hold yet under its id, or one whose content it already holds: the
 * show's profile with the same content, else a copy (under a new id when its own is taken).
 */
function saveShared(show, profile, newId) {
  const profiles = arrayField(show, 'profiles') ?? [];
  const same = profiles.find(
    (candidate) => sourceKind(candidate) === sourceKind(profile) && sameContent(candidate, profile),
  );
  if (same) return { show, profile: same, added: false };
  const copy = clone(profile);
  if (profiles.some((candidate) => textField(candidate, 'id') === copy.id)) copy.id = newId('profile');
  return added(show, validateProfile(copy));
}

/**
 * One of the standard LED templates ("generic-rgb", "generic-rgbw-basic").
 * @param {object} show
 * @param {string} templateId
 * @param {(prefix: string) => string} [newId]
 * @returns {Saved}
 */
export function saveTemplateProfile(show, templateId, newId = randomId) {
  const template = ledTemplates().find((candidate) => candidate.id === templateId);
  if (!template) fail('Choose a standard LED profile.');
  return saveShared(show, template, newId);
}

/**
 * A configurable pack made by `genericDimmerProfile` or `genericRelayProfile`.
 * @param {object} show
 * @param {object} pack
 * @param {(prefix: string) => string} [newId]
 * @returns {Saved}
 */
export function savePackProfile(show, pack, newId = randomId) {
  return saveShared(show, pack, newId);
}
