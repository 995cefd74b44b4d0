// The playback actions that reach the engine: "fire", "master", "blackout", "audition",
// "audition-update" and "release". Each is read once from its JSON into a plain record, with every
// check of its fields in the order users meet their sentences; the engine then applies the record and
// decides only what depends on what is playing (whether the scene is still there, whether a token is
// the running audition's).
import { isObject, isWholeIn, member, stringField } from '../model/json.js';
import { fixtureLevels } from '../model/fixture_levels.js';
import { paintPixelLook, pixelControllersOf, validatePixelLevels } from '../model/pixel_controllers.js';
import { validateEffects } from '../model/pixel_effects.js';
import { releasedIds, validateLevels, validateReleased } from '../model/scenes.js';
import { isKey } from '../model/value_rules.js';

const MAX_PIXEL_DURATION = 86_400_000;
const BAD_CHANNELS = 'Audition channels must have valid fixture levels.';
const BAD_PLAYHEAD = 'Choose a valid pixel effect playhead.';

/**
 * @typedef {import('./show_plan.js').LevelMap} LevelMap
 * @typedef {import('./show_plan.js').ShowPlan} ShowPlan
 * @typedef {import('./frames.js').PixelLook} PixelLook
 * @typedef {{ type: 'fire', sceneId: string }} FireAction
 * @typedef {{ type: 'master', value: number }} MasterAction
 * @typedef {{ type: 'blackout', value: boolean }} BlackoutAction
 * @typedef {{ type: 'audition', token: string, update: boolean, levels: LevelMap,
 *   channels: Map<string, number[]> | null, released: Set<string>, pixels: PixelLook | null,
 *   pixelLevels: unknown, effects: unknown[], effectKey: string | null, playhead: number | null }} AuditionAction
 *   `pixels` is the pixel look when pixel levels apply and there are no effects; with effects,
 *   `effectKey` tells them from another audition's and `playhead` is a fixed time (null follows the clock).
 * @typedef {{ type: 'stale-update' }} StaleAuditionUpdate an "audition-update" of another audition than the running one
 * @typedef {{ type: 'release', anyAudition: boolean, token: unknown }} ReleaseAction
 * @typedef {FireAction | MasterAction | BlackoutAction | AuditionAction | StaleAuditionUpdate | ReleaseAction} PlaybackAction
 */

/** A playback action's failure: one sentence for the user (answered with HTTP 400 by the console). */
export class PlaybackError extends Error {}

/** @param {string} sentence @returns {never} */
export function refuseAction(sentence) {
  throw new PlaybackError(sentence);
}

/** The show model's checks throw plain errors; an action answers every failure as its own. */
function asActionFailure(/** @type {() => void} */ check) {
  try {
    check();
  } catch (failure) {
    if (failure instanceof PlaybackError) throw failure;
    refuseAction(/** @type {Error} */ (failure).message);
  }
}

/**
 * What tells one audition's pixel effects from another's: its pixels and effects as JSON text.
 * @param {unknown} pixelLevels @param {unknown} effects
 */
export const auditionEffectKey = (pixelLevels, effects) => JSON.stringify([pixelLevels, effects]);

/**
 * Each listed fixture's channel indices: 1 to (its level count) distinct indices of its levels.
 * @param {unknown} channels @param {unknown} values
 */
function auditionChannels(channels, values) {
  if (!isObject(channels)) refuseAction('Invalid audition channels.');
  /** @type {Map<string, number[]>} */
  const listed = new Map();
  for (const fixtureId of Object.keys(channels)) {
    const levels = member(values, fixtureId);
    const list = channels[fixtureId];
    if (!Array.isArray(levels) || !Array.isArray(list)) refuseAction(BAD_CHANNELS);
    const count = levels.length;
    if (list.length === 0 || list.length > count) refuseAction(BAD_CHANNELS);
    const seen = new Set();
    for (const entry of list) {
      if (!isWholeIn(entry, 0, count - 1) || seen.has(entry)) refuseAction(BAD_CHANNELS);
      seen.add(entry);
    }
    listed.set(fixtureId, [...list]);
  }
  return listed;
}

/**
 * A fixed playhead inside a given duration, or none at all.
 * @param {unknown} action
 * @returns {{ duration: number | undefined, playhead: number | null }}
 */
function pixelPlayhead(action) {
  const pixelDuration = member(action, 'pixelDuration');
  const pixelTime = member(action, 'pixelTime');
  if (pixelDuration === undefined) {
    if (pixelTime !== undefined) refuseAction(BAD_PLAYHEAD);
    return { duration: undefined, playhead: null };
  }
  if (!isWholeIn(pixelDuration, 1, MAX_PIXEL_DURATION) || !isWholeIn(pixelTime, 0, pixelDuration)) {
    refuseAction(BAD_PLAYHEAD);
  }
  return { duration: pixelDuration, playhead: pixelTime };
}

/**
 * Reads an action against the show being played and the token of the running audition (null when
 * none runs). Throws PlaybackError with the first broken rule's sentence.
 * @param {unknown} action @param {ShowPlan} plan @param {string | null} runningAudition
 * @returns {PlaybackAction}
 */
export function parseAction(action, plan, runningAudition) {
  const type = stringField(action, 'type');
  if (type === 'fire') {
    const sceneId = member(action, 'sceneId');
    if (typeof sceneId !== 'string') refuseAction('That scene was not found.');
    return { type: 'fire', sceneId };
  }
  if (type === 'master') {
    const value = member(action, 'value');
    if (!isWholeIn(value, 0, 100)) refuseAction('Master intensity must be between 0 and 100.');
    return { type: 'master', value };
  }
  if (type === 'blackout') {
    const value = member(action, 'value');
    if (typeof value !== 'boolean') refuseAction('Invalid blackout state.');
    return { type: 'blackout', value };
  }
  if (type === 'audition' || type === 'audition-update') {
    return parseAudition(action, type === 'audition-update', plan, runningAudition);
  }
  if (type === 'release') {
    const token = member(action, 'token');
    return { type: 'release', anyAudition: token === undefined || token === null, token };
  }
  refuseAction('Unknown playback action.');
}

/**
 * The audition's token, levels, channels, pixel playhead, effects, pixels and released fixtures, in
 * that order; an update of another audition than the running one stops after its token.
 * @param {unknown} action @param {boolean} update @param {ShowPlan} plan @param {string | null} runningAudition
 * @returns {AuditionAction | StaleAuditionUpdate}
 */
export function parseAudition(action, update, plan, runningAudition) {
  const show = plan.show;
  const token = member(action, 'token');
  if (!isKey(token)) refuseAction('Invalid audition ID.');
  if (update && runningAudition !== token) return { type: 'stale-update' };

  const values = member(action, 'values');
  asActionFailure(() => validateLevels(show, values ?? null));

  const channelsValue = member(action, 'channels');
  const channels = channelsValue !== undefined ? auditionChannels(channelsValue, values) : null;

  const { duration, playhead } = pixelPlayhead(action);

  // Effects are timed inside the duration when one is given.
  const effects = member(action, 'pixelEffects');
  asActionFailure(() => validateEffects(effects ?? [], duration));
  const hasEffects = Array.isArray(effects) && effects.length > 0;

  // A channel audition without pixels or effects leaves the pixel look alone; otherwise absent
  // pixels mean every pixel off.
  const pixels = member(action, 'pixels');
  const pixelsApply = !(channelsValue !== undefined && pixels === undefined && !hasEffects);
  const pixelLevels = pixels ?? {};
  if (pixelsApply) asActionFailure(() => validatePixelLevels(show, pixelLevels));

  asActionFailure(() => validateReleased(show, member(action, 'released') ?? []));

  /** @type {LevelMap} */
  const levels = new Map();
  for (const fixture of plan.fixtures) {
    if (member(values, fixture.id) !== undefined)
      levels.set(fixture.id, fixtureLevels(show, fixture.fixture, values));
  }
  return {
    type: 'audition',
    token,
    update,
    levels,
    channels,
    released: releasedIds(action),
    pixels: pixelsApply && !hasEffects ? paintPixelLook(pixelControllersOf(show), pixelLevels) : null,
    pixelLevels,
    effects: hasEffects ? effects : [],
    effectKey: hasEffects ? auditionEffectKey(pixelLevels, effects) : null,
    playhead: hasEffects ? playhead : null,
  };
}
