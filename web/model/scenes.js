// Scenes and the cues they share with sequence steps: levels per fixture, released fixtures,
// per-channel snap or fade choices, and the rule that turns a cue into one fixture's level array.
import { arrayField, hasMember, isFiniteNumber, isObject, isWholeIn, member, stringField } from './json.js';
import { validatePixelLevels } from './pixel_controllers.js';
import { validateEffects } from './pixel_effects.js';
import { indexShow } from './show_index.js';
import { validateTimeline } from './timelines.js';
import { fail, isKey, isList, isOnOffLevel, isTextField, parseCanonicalIndex } from './value_rules.js';

/** @typedef {import('./show_index.js').ShowIndex} ShowIndex */

export const sceneColors = Object.freeze([
  { id: 'violet', label: 'Violet', swatch: '#A991FF' },
  { id: 'blue', label: 'Blue', swatch: '#77ACFF' },
  { id: 'amber', label: 'Amber', swatch: '#F4BD77' },
  { id: 'rose', label: 'Rose', swatch: '#F090BD' },
  { id: 'teal', label: 'Teal', swatch: '#66DAC5' },
  { id: 'ice', label: 'Ice', swatch: '#B1D5F5' },
]);

/** @param {unknown} color */
export const isSceneColor = (color) => sceneColors.some((entry) => entry.id === color);

/** The swatch of a colour id; an unknown id shows the first swatch. @param {unknown} color */
export const sceneSwatch = (color) =>
  (sceneColors.find((entry) => entry.id === color) ?? sceneColors[0]).swatch;

const MAX_STEPS = 127;
const MAX_HOLD = 3600;
const MIN_LOOP_MS = 100;
const BAD_TRANSITION = 'Choose Snap or Fade for a channel with an editable transition.';

/**
 * An optional member's value, or what its absence stands for; null is a value and is checked as one.
 * @param {unknown} value
 * @param {unknown} absent
 */
const orAbsent = (value, absent) => (value === undefined ? absent : value);

/**
 * @param {ShowIndex} index
 * @param {unknown} values
 */
function checkLevels(index, values) {
  if (!isObject(values)) fail('Scene levels must be an object.');
  for (const id of Object.keys(values)) {
    const fixture = index.fixtures.get(id);
    if (!fixture) fail('A scene references an unpatched fixture.');
    const profile = fixture.profile;
    const levels = values[id];
    if (
      !Array.isArray(levels) ||
      levels.length !== (profile?.channelCount ?? 0) ||
      !levels.every((level) => isWholeIn(level, 0, 255))
    ) {
      fail(`Invalid levels for ${fixture.name}.`);
    }
    if (profile && levels.some((level, k) => profile.relay[k] && !isOnOffLevel(level))) {
      fail('Use 0 (Off) or 255 (On) for relay levels.');
    }
  }
}

/**
 * @param {ShowIndex} index
 * @param {unknown} transitions
 */
function checkTransitions(index, transitions) {
  if (!isObject(transitions)) fail('Invalid scene channel transitions.');
  for (const id of Object.keys(transitions)) {
    const fixture = index.fixtures.get(id);
    const settings = transitions[id];
    if (!fixture || !isObject(settings)) fail('A scene channel transition needs a patched fixture.');
    const profile = fixture.profile;
    for (const key of Object.keys(settings)) {
      const slot =
        profile && profile.channelCount > 0 ? parseCanonicalIndex(key, profile.channelCount - 1) : undefined;
      if (slot === undefined || profile.fine[slot] || !profile.editable[slot]) fail(BAD_TRANSITION);
      if (settings[key] !== 'snap' && settings[key] !== 'fade') fail(BAD_TRANSITION);
    }
  }
}

/**
 * @param {ShowIndex} index
 * @param {unknown} released
 */
function checkReleased(index, released) {
  if (!isList(released, 512)) fail('Invalid released fixture list.');
  const seen = new Set();
  for (const id of released) {
    if (typeof id !== 'string' || !index.fixtures.has(id) || seen.has(id))
      fail('Invalid released fixture list.');
    seen.add(id);
  }
}

/** @param {unknown} show @param {unknown} values */
export const validateLevels = (show, values) => checkLevels(indexShow(show), values);
/** @param {unknown} show @param {unknown} transitions */
export const validateTransitions = (show, transitions) => checkTransitions(indexShow(show), transitions);
/** @param {unknown} show @param {unknown} released */
export const validateReleased = (show, released) => checkReleased(indexShow(show), released);

/**
 * @param {ShowIndex} index
 * @param {unknown} show
 * @param {unknown} cue
 */
function checkCue(index, show, cue) {
  const fade = member(cue, 'fade');
  if (!isFiniteNumber(fade) || fade < 0 || fade > 60) fail('Cue fade must be 0–60 seconds.');
  checkLevels(index, member(cue, 'values'));
  checkTransitions(index, orAbsent(member(cue, 'channelTransitions'), {}));
  checkReleased(index, orAbsent(member(cue, 'released'), []));
  validatePixelLevels(show, orAbsent(member(cue, 'pixels'), {}));
  validateEffects(orAbsent(member(cue, 'pixelEffects'), []));
}

/**
 * The hold of one cue of a sequence; returns its duration in milliseconds.
 * @param {unknown} cue
 * @param {unknown} hold
 */
function checkHold(cue, hold) {
  if (!isFiniteNumber(hold) || hold < 0 || hold > MAX_HOLD) fail('Cue hold must be 0–3600 seconds.');
  return cueDuration(cue, hold);
}

/**
 * (fade + hold) x 1000 milliseconds, halves rounded up.
 * @param {unknown} cue
 * @param {number} hold
 */
export function cueDuration(cue, hold) {
  const fade = member(cue, 'fade');
  return Math.round(((Number.isFinite(fade) ? fade : 0) + hold) * 1000);
}

/**
 * Every cue of the show, for an edit that changes them all: each scene, then each step of its sequence.
 * @param {unknown} show
 * @param {(cue: Record<string, any>) => void} visit
 */
export function forEachCue(show, visit) {
  for (const scene of arrayField(show, 'scenes') ?? []) {
    if (!isObject(scene)) continue;
    visit(scene);
    for (const step of arrayField(member(scene, 'sequence'), 'steps') ?? []) {
      if (isObject(step)) visit(step);
    }
  }
}

/**
 * The text entries of a cue's `released` list (of an audition's too): the fixtures it leaves alone.
 * @param {unknown} cue
 * @returns {Set<string>}
 */
export function releasedIds(cue) {
  const list = member(cue, 'released');
  return new Set(Array.isArray(list) ? list.filter((id) => typeof id === 'string') : []);
}

/**
 * The scene check; throws with the first failure.
 * @param {unknown} show
 * @param {unknown} scene
 * @param {ShowIndex} [index] tables of the same show, when the caller has them
 */
export function validateScene(show, scene, index = indexShow(show)) {
  // What the Live screen shows.
  if (
    !isObject(scene) ||
    !isKey(member(scene, 'id')) ||
    !isTextField(scene, 'name') ||
    !isSceneColor(member(scene, 'color'))
  ) {
    fail('Invalid scene name or color.');
  }

  // The sequence header comes before any cue is examined.
  const sequence = member(scene, 'sequence');
  if (sequence !== undefined) {
    const mode = member(sequence, 'mode');
    if ((mode !== 'loop' && mode !== 'once') || !isList(member(sequence, 'steps'), MAX_STEPS)) {
      fail('Choose Loop or Play once, with up to 128 cues.');
    }
  }

  // The scene's own cue, then each step; holds only count inside a sequence.
  let cycle = 0;
  checkCue(index, show, scene);
  if (sequence !== undefined) {
    cycle += checkHold(scene, member(sequence, 'firstHold'));
    for (const step of sequence.steps) {
      checkCue(index, show, step);
      cycle += checkHold(step, member(step, 'hold'));
    }
  }

  // A loop must take time, or it would spin; then the timeline.
  if (sequence !== undefined && sequence.mode === 'loop' && cycle < MIN_LOOP_MS) {
    fail('Give the loop at least 0.1 seconds of fade or hold time.');
  }
  if (hasMember(scene, 'timeline')) validateTimeline(show, scene.timeline);
}

/**
 * "Scene " + the first number from (scene count + 1) upward that no scene's name uses.
 * @param {unknown} show
 */
export function newSceneName(show) {
  const scenes = arrayField(show, 'scenes') ?? [];
  const names = new Set(scenes.map((scene) => stringField(scene, 'name')));
  for (let number = scenes.length + 1; ; number += 1) {
    const name = `Scene ${number}`;
    if (!names.has(name)) return name;
  }
}
