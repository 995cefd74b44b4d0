// A scene's cue sequence while it runs: the scene and its steps, how long each lasts, and where the
// run stands.
import { arrayField, isObject, member, numberField, stringField } from '../model/json.js';
import { cueDuration } from '../model/scenes.js';

/**
 * @typedef {{ cues: any[], durations: number[], loop: boolean, index: number, nextAt: number | null,
 *   cycle: number }} CueRun `durations` are each cue's fade and hold in ms; `nextAt` is when the next
 *   cue starts, null once a "once" run is complete.
 */

/**
 * The run of a scene fired at t, or null when the scene has no sequence.
 * @param {any} scene @param {number} t
 * @returns {CueRun | null}
 */
export function startCueRun(scene, t) {
  const sequence = member(scene, 'sequence');
  if (!isObject(sequence)) return null;
  const cues = [scene];
  const durations = [cueDuration(scene, numberField(sequence, 'firstHold') ?? 0)];
  for (const step of arrayField(sequence, 'steps') ?? []) {
    cues.push(step);
    durations.push(cueDuration(step, numberField(step, 'hold') ?? 0));
  }
  const cycle = durations.reduce((sum, duration) => sum + duration, 0);
  // A loop that takes no time would replay without end; a checked show cannot hold one.
  const loop = stringField(sequence, 'mode') === 'loop' && cycle > 0;
  return { cues, durations, loop, index: 0, nextAt: t + durations[0], cycle };
}
