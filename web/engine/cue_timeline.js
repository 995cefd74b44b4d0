// The timeline editor's two conversions between a cue scene and a timeline scene. A cue sequence
// becomes a timeline by playing it once on a copy of the playback engine with a simulated clock and
// keying every channel at the moments its look can change; a timeline becomes cues by reading its look
// at each key time and fading between those looks. Both are pure: they return a new scene and leave
// the show alone.
import { arrayField, clone, deepEqual, isObject, member, setMember, stringField } from '../model/json.js';
import { defaultEffectLength } from '../model/pixel_effects.js';
import { cueDuration } from '../model/scenes.js';
import { timelineLevels, MAX_TIMELINE_DURATION } from '../model/timelines.js';
import { fail } from '../model/value_rules.js';
import { PlaybackEngine } from './playback_engine.js';
import { ShowPlan } from './show_plan.js';

export const MAX_CONVERTED_CUES = 128;
const MAX_FADE_MS = 60_000;
const MAX_HOLD_MS = 3_600_000;

export const TIMELINE_TOO_LONG = 'A timeline can be up to 24 hours. Shorten this cue sequence to convert it.';
export const NO_KEYFRAMES = 'Add a lighting keyframe before converting this timeline.';
export const ONLY_PIXEL_EFFECTS =
  'Add a fixture keyframe to make a cue copy, or use a saved pixel preset in a new cue.';
export const TOO_MANY_CUES = `This timeline needs more than ${MAX_CONVERTED_CUES} cues. Remove some keyframes or shorten the timeline to convert it.`;

/** @param {unknown} value */
const numberOr0 = (value) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

/** The scene followed by its sequence steps, each with its duration in ms and its fade in ms. */
function cuesOf(/** @type {any} */ scene) {
  const sequence = member(scene, 'sequence');
  const cues = [{ cue: scene, duration: cueDuration(scene, numberOr0(member(sequence, 'firstHold'))) }];
  for (const step of arrayField(sequence, 'steps') ?? [])
    cues.push({ cue: step, duration: cueDuration(step, numberOr0(member(step, 'hold'))) });
  return cues.map((entry) => ({ ...entry, fadeMs: Math.round(numberOr0(member(entry.cue, 'fade')) * 1000) }));
}

/** Every "fade" setting found in any cue, per fixture and channel. */
function fadeTransitions(/** @type {{ cue: any }[]} */ cues) {
  /** @type {Record<string, Record<string, string>>} */
  const found = {};
  for (const { cue } of cues) {
    const transitions = member(cue, 'channelTransitions');
    if (!isObject(transitions)) continue;
    for (const fixtureId of Object.keys(transitions)) {
      const settings = transitions[fixtureId];
      if (!isObject(settings)) continue;
      for (const slot of Object.keys(settings)) {
        if (settings[slot] !== 'fade') continue;
        if (!Object.hasOwn(found, fixtureId)) setMember(found, fixtureId, {});
        setMember(found[fixtureId], slot, 'fade');
      }
    }
  }
  return found;
}

/**
 * A timeline copy of a cue scene (its sequence played once). Throws with the editor's sentence when
 * the sequence runs longer than a timeline may.
 * @param {any} show @param {any} scene
 * @returns {any} the scene with a `timeline` and without a `sequence`
 */
export function sequenceToTimeline(show, scene) {
  const cues = cuesOf(scene);
  const total = cues.reduce((sum, entry) => sum + entry.duration, 0);
  if (total > MAX_TIMELINE_DURATION) fail(TIMELINE_TOO_LONG);

  // The moments a look can change: each cue's start, the millisecond before it and the end of its fade.
  const times = new Set([0]);
  let start = 0;
  for (const { duration, fadeMs } of cues) {
    if (start > 0) times.add(start - 1);
    times.add(start);
    times.add(start + Math.min(duration, fadeMs));
    start += duration;
  }
  const cueStarts = [];
  start = 0;
  for (const { duration } of cues) {
    cueStarts.push(start);
    start += duration;
  }

  // Played once, on its own clock.
  const played = clone(scene);
  if (isObject(member(played, 'sequence'))) played.sequence.mode = 'once';
  const sceneId = stringField(scene, 'id') ?? '';
  const playShow = { ...show, scenes: [{ ...played, id: sceneId }] };
  let clock = 0;
  const engine = new PlaybackEngine(playShow, { now: () => clock, wallNow: () => clock });
  engine.fire(sceneId);

  /** @type {Map<string, { fixture: string, slot: number, startReleased: true, keys: any[] }>} */
  const tracks = new Map();
  const plan = engine.plan;
  for (const time of [...times].sort((a, b) => a - b)) {
    clock = time;
    const levels = engine.valuesAt(time);
    let index = 0;
    if (engine.run) index = engine.run.index;
    else while (index + 1 < cueStarts.length && cueStarts[index + 1] <= time) index += 1;
    const releasedIds = new Set(arrayField(cues[index].cue, 'released') ?? []);
    for (const fixture of plan.fixtures) {
      const profile = fixture.profile;
      const fixtureLevels = ShowPlan.levelsOf(fixture, levels);
      const released = releasedIds.has(fixture.id);
      profile.channels.forEach((channel, slot) => {
        if (channel.fineSlot) return;
        const name = `${fixture.id}\u0000${slot}`;
        let track = tracks.get(name);
        if (!track) {
          track = { fixture: fixture.id, slot, startReleased: true, keys: [] };
          tracks.set(name, track);
        }
        addKey(track.keys, time, profile.read(slot, fixtureLevels), released);
      });
    }
  }

  const keyed = [...tracks.values()].filter((track) => {
    const keys = track.keys;
    const last = keys.at(-1);
    const before = keys.at(-2);
    if (last && before && sameKeyLevel(last, before)) keys.pop();
    return keys.length > 0;
  });

  let duration = Math.max(total, 1);
  const timeline = { duration, tracks: keyed };
  const effects = member(scene, 'pixelEffects');
  const singleCue = cues.length === 1;
  if (singleCue && Array.isArray(effects) && effects.length > 0) {
    for (const effect of effects) duration = Math.max(duration, defaultEffectLength(effect));
    timeline.duration = duration;
    /** @type {any} */ (timeline).pixelEffects = effects.map((effect) => ({
      ...clone(effect),
      start: 0,
      end: duration,
    }));
  }

  const copy = clone(scene);
  delete copy.sequence;
  if (singleCue) delete copy.pixelEffects;
  const transitions = fadeTransitions(cues);
  if (Object.keys(transitions).length > 0) copy.channelTransitions = transitions;
  else delete copy.channelTransitions;
  copy.timeline = timeline;
  return copy;
}

/** @param {any} a @param {any} b */
const sameKeyLevel = (a, b) => a.value === b.value && (a.released === true) === (b.released === true);

/**
 * Adds one sample to a track: a released sample only where the track shows a level; a steady level
 * keeps only its first and last key.
 * @param {any[]} keys @param {number} time @param {number} value @param {boolean} released
 */
function addKey(keys, time, value, released) {
  const last = keys.at(-1);
  if (released) {
    if (!last || last.released === true) return;
    keys.push({ time, value, released: true });
    return;
  }
  const before = keys.at(-2);
  if (
    last &&
    before &&
    last.released !== true &&
    before.released !== true &&
    last.value === value &&
    before.value === value
  ) {
    keys.pop();
  }
  keys.push({ time, value });
}

/**
 * The look of a timeline at t as a cue: the keyed fixtures' levels, every other fixture released.
 * @param {any} show @param {any} scene @param {number} t @param {boolean} before keys strictly before t
 */
function lookAt(show, scene, t, before) {
  const { values, keyed } = timelineLevels(show, scene, t, before);
  /** @type {Record<string, number[]>} */
  const levels = {};
  const released = [];
  for (const fixture of arrayField(show, 'fixtures') ?? []) {
    const id = stringField(fixture, 'id');
    if (id === undefined) continue;
    if (Object.hasOwn(keyed, id)) setMember(levels, id, values[id]);
    else if (!released.includes(id)) released.push(id);
  }
  return { values: levels, released };
}

/**
 * A cue copy of a timeline scene: a "once" sequence that fades between the timeline's looks. Throws
 * with the editor's sentence when the timeline has no keyframes or needs more than 128 cues.
 * @param {any} show @param {any} scene
 * @returns {any} the scene with a `sequence` and without a `timeline`
 */
export function timelineToSequence(show, scene) {
  const timeline = member(scene, 'timeline');
  const tracks = arrayField(timeline, 'tracks') ?? [];
  if (tracks.length === 0) {
    const effects = arrayField(timeline, 'pixelEffects') ?? [];
    fail(effects.length > 0 ? ONLY_PIXEL_EFFECTS : NO_KEYFRAMES);
  }
  const length = numberOr0(member(timeline, 'duration'));
  const keyTimes = new Set();
  for (const track of tracks) {
    for (const key of arrayField(track, 'keys') ?? []) {
      const time = member(key, 'time');
      if (typeof time === 'number' && time > 0) keyTimes.add(time);
    }
  }

  /** @typedef {{ values: Record<string, number[]>, released: string[] }} Look */
  /** @type {{ look: Look, fade: number, hold: number }[]} */
  const cues = [];
  let current = lookAt(show, scene, 0, false);
  cues.push({ look: current, fade: 0, hold: 0 });
  let c = 0;
  for (const y of [...keyTimes].sort((a, b) => a - b)) {
    const before = lookAt(show, scene, y, true);
    if (deepEqual(before, current)) {
      cues[cues.length - 1].hold += y - c;
    } else {
      while (y - c > MAX_FADE_MS) {
        c += MAX_FADE_MS;
        current = lookAt(show, scene, c, false);
        cues.push({ look: current, fade: MAX_FADE_MS, hold: 0 });
      }
      cues.push({ look: before, fade: y - c, hold: 0 });
      current = before;
    }
    const at = lookAt(show, scene, y, false);
    if (!deepEqual(at, before)) {
      cues.push({ look: at, fade: 0, hold: 0 });
      current = at;
    }
    c = y;
  }
  cues[cues.length - 1].hold += Math.max(length - c, 0);

  // A hold never runs past an hour: the rest continues in further cues of the same look.
  const split = cues.flatMap((cue) => {
    const parts = [{ ...cue, hold: Math.min(cue.hold, MAX_HOLD_MS) }];
    for (let rest = cue.hold - MAX_HOLD_MS; rest > 0; rest -= MAX_HOLD_MS) {
      parts.push({ look: cue.look, fade: 0, hold: Math.min(rest, MAX_HOLD_MS) });
    }
    return parts;
  });
  if (split.length > MAX_CONVERTED_CUES) fail(TOO_MANY_CUES);

  const carried = (/** @type {Look} */ look) => {
    /** @type {Record<string, any>} */
    const cue = { values: clone(look.values) };
    if (look.released.length > 0) cue.released = [...look.released];
    for (const key of ['channelTransitions', 'pixels']) {
      const value = member(scene, key);
      if (value !== undefined) cue[key] = clone(value);
    }
    return cue;
  };
  const copy = clone(scene);
  delete copy.timeline;
  delete copy.pixelEffects;
  delete copy.released;
  Object.assign(copy, carried(split[0].look), { fade: 0 });
  copy.sequence = {
    mode: 'once',
    firstHold: split[0].hold / 1000,
    steps: split
      .slice(1)
      .map((cue) => ({ ...carried(cue.look), fade: cue.fade / 1000, hold: cue.hold / 1000 })),
  };
  return copy;
}
