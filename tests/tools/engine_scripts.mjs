// Generated playback scripts for the engine's differential check: fire, master, blackout, auditions,
// releases, cue sequences, show swaps, arming and every kind of sample, at random clock times, against
// the sample and demonstration shows. Each script is a `playbackScript` input, as in the case tables.
import { sampleShow } from '../../web/model/builtins.js';
import { demoShow } from '../../web/engine/demo_show.js';
import { newPixelEffect, pixelEffectTypes } from '../../web/model/pixel_effects.js';
import { validateShow } from '../../web/model/show_document.js';

/** A small seeded generator (mulberry32): the same seed gives the same scripts on every machine. */
export function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Fixture IDs every show variant below keeps, so that `values` steps name patched fixtures.
const SAMPLE_FIXTURES = ['wash-l', 'wash-r', 'key-l', 'key-r', 'back', 'house', 'bar-l', 'bar-r'];

// The demonstration show with an RGBW and an RGB pixel controller, a patched strip on each, static
// pixel ranges in some scenes and effects in others, so that pixel looks, cross-fades, pixel frames
// and strip segments are compared too.
function withPixels(demo) {
  const show = structuredClone(demo);
  show.pixelControllers = [
    { id: 'px-front', name: 'Front Strip', host: '10.0.0.50', format: 'RGBW', count: 60 },
    { id: 'px-back', name: 'Back Strip', host: '10.0.0.51', format: 'RGB', count: 30 },
  ];
  show.sanctuaryMap.strips = [
    {
      id: 'strip-front',
      name: 'Front',
      start: { x: 20, y: 30, z: 3 },
      end: { x: 80, y: 30, z: 3 },
      patch: { controllerId: 'px-front', first: 1, last: 60 },
    },
    {
      id: 'strip-back',
      name: 'Back',
      start: { x: 20, y: 10, z: 3 },
      end: { x: 80, y: 10, z: 3 },
      patch: { controllerId: 'px-back', first: 5, last: 30 },
    },
  ];
  const colours = ['ff000000', '00ff0080', '0000ffff', 'ffffff00', '80402010'];
  show.scenes.forEach((scene, i) => {
    if (i % 3 === 0)
      scene.pixels = {
        'px-front': [{ start: 1 + i, end: 40 + i, color: colours[i % 5] }],
        'px-back': [{ start: 2, end: 30, color: colours[(i + 2) % 5] }],
      };
    if (i % 3 === 1) {
      const effect = newPixelEffect(pixelEffectTypes[i % pixelEffectTypes.length].type);
      scene.pixelEffects = [{ ...effect, id: `effect-${i}`, strips: ['strip-front', 'strip-back'] }];
    }
  });
  validateShow(show);
  return show;
}

function showVariants() {
  const sample = sampleShow();
  const demo = demoShow();
  const loopDemo = structuredClone(demo);
  for (const scene of loopDemo.scenes) if (scene.sequence) scene.sequence.mode = 'loop';
  // A rename touches nothing output sends; a new address and a profile change do.
  const renamed = structuredClone(demo);
  renamed.fixtures[0].name = 'Stage Wash Left';
  const moved = structuredClone(sample);
  moved.fixtures[5].address = 300;
  const rgbw = structuredClone(sample);
  rgbw.profiles.push(demo.profiles.find((profile) => profile.id === 'generic-mover'));
  rgbw.fixtures[6].profileId = 'generic-mover';
  const fewerScenes = structuredClone(demo);
  fewerScenes.scenes = fewerScenes.scenes.filter((scene) => scene.id !== 'worship' && scene.id !== 'walk-in');
  return [sample, demo, loopDemo, renamed, moved, rgbw, fewerScenes, withPixels(demo)];
}

const SCENES = ['walk-in', 'worship', 'message', 'prayer', 'communion', 'baptism', 'house-up', 'walk-out'];
const TOKENS = ['preview-1', 'preview-2'];

/**
 * The script generator for a seed: each call gives the next script.
 * @param {number} seed
 */
export function scriptGenerator(seed) {
  const next = random(seed);
  const shows = showVariants();
  const pick = (list) => list[Math.floor(next() * list.length)];
  const chance = (p) => next() < p;
  const whole = (low, high) => low + Math.floor(next() * (high - low + 1));
  const channelCount = (show, fixture) =>
    show.profiles.find((profile) => profile.id === fixture.profileId).channels.length;

  // Levels for the show the script last swapped to; now and then one fixture too many or a bad level.
  function auditionAction(type, show) {
    const values = {};
    const fixtures = show.fixtures.filter(() => chance(0.4));
    if (chance(0.03)) fixtures.push({ id: 'mover-l', profileId: 'generic-mover' });
    for (const fixture of fixtures) {
      const count =
        (show.profiles.some((profile) => profile.id === fixture.profileId)
          ? channelCount(show, fixture)
          : 9) + (chance(0.01) ? 1 : 0);
      values[fixture.id] = Array.from({ length: count }, () => whole(0, 255));
    }
    const ids = Object.keys(values);
    if (ids.length > 0 && chance(0.02)) values[ids[0]][0] = 256;
    const action = { type, token: chance(0.03) ? 'Bad Token!' : pick(TOKENS), values };
    if (chance(0.3) && ids.length > 0) {
      action.channels = {};
      for (const id of ids.filter(() => chance(0.6))) {
        const count = values[id].length;
        action.channels[id] = [
          ...new Set(
            Array.from({ length: whole(1, count) }, () => whole(0, chance(0.03) ? count : count - 1)),
          ),
        ];
      }
    }
    if (chance(0.2)) action.released = SAMPLE_FIXTURES.filter(() => chance(0.3));
    if (show.pixelControllers && chance(0.5)) {
      if (chance(0.5))
        action.pixels = {
          'px-front': [
            { start: whole(1, 30), end: whole(31, 60), color: pick(['ff000000', '0000ff80', '12345678']) },
          ],
        };
      else {
        const effect = pick(show.scenes.flatMap((scene) => scene.pixelEffects ?? []));
        action.pixelEffects = [effect];
        if (chance(0.5)) {
          action.pixelDuration = 10000;
          action.pixelTime = whole(0, 10000);
          action.pixelEffects = [{ ...effect, start: 0, end: 10000 }];
        }
      }
    }
    if (chance(0.05)) action.pixelTime = 5;
    return action;
  }

  function action(show) {
    const roll = next();
    if (roll < 0.3) return { type: 'fire', sceneId: chance(0.03) ? 'no-such-scene' : pick(SCENES) };
    if (roll < 0.4)
      return { type: 'master', value: chance(0.1) ? pick([101, -1, 50.5, '50', null]) : whole(0, 100) };
    if (roll < 0.48) return { type: 'blackout', value: chance(0.1) ? pick(['true', 1, null]) : chance(0.5) };
    if (roll < 0.67) return auditionAction('audition', show);
    if (roll < 0.8) return auditionAction('audition-update', show);
    if (roll < 0.97) return chance(0.5) ? { type: 'release' } : { type: 'release', token: pick(TOKENS) };
    return chance(0.5) ? { type: pick(['stop', 'Fire', '']) } : { value: 1 };
  }

  function sample() {
    const roll = next();
    if (roll < 0.3) return { frames: { 1: [1, 512], 2: [1, 512], 3: [1, 4] } };
    if (roll < 0.5) return { values: SAMPLE_FIXTURES.filter(() => chance(0.6)) };
    if (roll < 0.8) {
      return {
        snapshot: [
          'activeId',
          'audition',
          'auditionId',
          'master',
          'blackout',
          'armed',
          'fadeUntil',
          'meterValues',
          'cue',
          'lastCueAt',
          'sequence',
        ],
      };
    }
    if (roll < 0.9) return { preview: true };
    return chance(0.5)
      ? { pixels: { 'px-front': [1, 60], 'px-back': [1, 30] } }
      : { pixelFrames: { 'px-front': [1, 60], 'px-back': [1, 30] } };
  }

  return () => {
    let show = pick(shows);
    const input = { show, steps: [] };
    if (chance(0.3)) input.activeId = chance(0.1) ? 'no-such-scene' : pick(SCENES);
    if (chance(0.5)) input.wallClockOffset = 1_700_000_000_000 + whole(0, 999);
    let at = 0;
    const count = whole(3, 16);
    for (let i = 0; i < count; i += 1) {
      const gap = next();
      if (gap < 0.2) at += 0;
      else if (gap < 0.7) at += whole(1, 3000);
      else if (gap < 0.9) at += whole(1, 20000) + (chance(0.3) ? 0.5 : 0);
      else at += whole(1, 4_000_000);
      const kind = next();
      /** @type {Record<string, unknown>} */
      let step;
      if (kind < 0.45) step = { action: action(show) };
      else if (kind < 0.85) step = sample();
      else if (kind < 0.93) {
        const other = pick(shows);
        step = chance(0.5) ? { setShow: other } : { checkShow: other };
        // An armed engine refuses output changes except at a cue boundary; both sides must agree.
        if (chance(0.3)) step.cueBoundary = true;
        if (step.setShow) show = other;
      } else if (kind < 0.97) step = { armed: chance(0.5) };
      else step = { reset: true };
      input.steps.push({ at, ...step });
    }
    return input;
  };
}
