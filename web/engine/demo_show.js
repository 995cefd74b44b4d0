// The demonstration show the browser's offline preview starts from: the sample show with seven more
// fixtures (among them two moving heads), a fixture layout of six groups, a furnished sanctuary map,
// and two scenes that run cue sequences, one of them also carried as a timeline. It lives with the
// engine because that timeline is made by playing the sequence on the engine. Each call builds a new
// document.
import { sequenceToTimeline } from './cue_timeline.js';
import { builtinProfiles, sampleShow } from '../model/builtins.js';
import { clone } from '../model/json.js';
import { defaultMap } from '../model/map_default.js';

/** @type {[string, string, string, number, number][]} */
const MORE_FIXTURES = [
  ['wash-c', 'Stage Wash Center', 'generic-rgbw', 1, 41],
  ['key-c', 'Lectern Key', 'generic-dimmer', 1, 49],
  ['house-f', 'House Lights Front', 'generic-dimmer', 1, 50],
  ['back-l', 'Back Light L', 'generic-rgbw', 1, 51],
  ['back-r', 'Back Light R', 'generic-rgbw', 1, 56],
  ['mover-l', 'Moving Head L', 'generic-mover', 2, 17],
  ['mover-r', 'Moving Head R', 'generic-mover', 2, 33],
];

const GROUPS = [
  ['stage-washes', 'Stage Wash', ['wash-l', 'wash-c', 'wash-r']],
  ['key-lights', 'Front Light', ['key-l', 'key-c', 'key-r']],
  ['back-lights', 'Back Light', ['back-l', 'back', 'back-r']],
  ['house-lights', 'House Lights', ['house-f', 'house']],
  ['led-bars', 'LED Bars', ['bar-l', 'bar-r']],
  ['moving-heads', 'Moving Heads', ['mover-l', 'mover-r']],
];

const ROOM = { width: 78, depth: 92, ceilingFt: 22 };
const TARGET_FT = 2;

// Fixture -> [x, y, elevation] in percent and feet, and the point it aims at in percent (none for the
// house lights, which light straight down).
/** @type {[string, number, number, number, [number, number] | null][]} */
const PLACEMENTS = [
  ['wash-l', 24, 34, 19, [24, 19]],
  ['wash-c', 50, 34, 19, [50, 19]],
  ['wash-r', 76, 34, 19, [76, 19]],
  ['key-l', 31, 46, 17, [34, 22]],
  ['key-c', 50, 46, 17, [50, 24]],
  ['key-r', 69, 46, 17, [66, 22]],
  ['back-l', 22, 11, 18, [31, 23]],
  ['back', 50, 11, 18, [50, 23]],
  ['back-r', 78, 11, 18, [69, 23]],
  ['mover-l', 16, 17, 16, [36, 29]],
  ['mover-r', 84, 17, 16, [64, 29]],
  ['bar-l', 13, 20, 2, [20, 14]],
  ['bar-r', 87, 20, 2, [80, 14]],
  ['house-f', 50, 61, 20, null],
  ['house', 50, 81, 20, null],
];

const MORE_COMPONENTS = [
  { id: 'front-truss', type: 'truss', name: 'Front Truss', x: 50, y: 34, width: 60, height: 4, baseFt: 19 },
  { id: 'back-truss', type: 'truss', name: 'Back Truss', x: 50, y: 11, width: 66, height: 4, baseFt: 18 },
  {
    id: 'stage-screen',
    type: 'screen',
    name: 'Screen',
    x: 50,
    y: 7,
    width: 26,
    height: 5,
    baseFt: 5,
    tallFt: 9,
  },
  {
    id: 'stage-lectern',
    type: 'lectern',
    name: 'Lectern',
    x: 50,
    y: 24,
    width: 5,
    height: 4,
    baseFt: 2,
    tallFt: 3.5,
  },
];

/** A moving head's levels: pan, tilt, speed, intensity, shutter, red, green, blue, white. */
const mover = (
  /** @type {number} */ pan,
  /** @type {number} */ tilt,
  /** @type {number[]} */ [intensity, ...colours],
) => [pan, tilt, 0, intensity, 255, ...colours];

/** @param {any} values the sample scene's levels @param {string} sceneId */
function withMoreFixtures(values, sceneId) {
  const back = values.back;
  const intensity = sceneId === 'worship' || sceneId === 'baptism' ? 148 : 0;
  return {
    ...values,
    'wash-c': [...values['wash-l']],
    'key-c': [sceneId === 'message' ? 244 : values['key-l'][0]],
    'house-f': [...values.house],
    'back-l': [...back],
    'back-r': [...back],
    'mover-l': mover(100, 108, [intensity, ...back.slice(1)]),
    'mover-r': mover(155, 108, [intensity, ...back.slice(1)]),
  };
}

function sanctuaryMap(/** @type {any} */ sample) {
  const base = defaultMap(sample);
  const components = base.components.map((/** @type {any} */ component) =>
    component.id === 'stage' ? { ...component, tallFt: 2 } : component,
  );
  /** @type {Record<string, any>} */
  const fixtures = {};
  for (const [id, x, y, elevationFt, aim] of PLACEMENTS) {
    fixtures[id] = aim
      ? {
          x,
          y,
          elevationFt,
          aimX: ((aim[0] - x) * ROOM.width) / 100,
          aimY: ((aim[1] - y) * ROOM.depth) / 100,
          targetMode: 'manual',
          targetFt: TARGET_FT,
        }
      : { x, y, elevationFt };
  }
  return {
    room: { ...ROOM },
    defaultBoothId: 'booth',
    components: [...components, ...MORE_COMPONENTS.map((c) => ({ ...c }))],
    fixtures,
  };
}

/** The demonstration show: the sample show extended for the offline preview. */
export function demoShow() {
  /** @type {any} */
  const show = sampleShow();
  show.profiles.push(builtinProfiles().find((profile) => profile.id === 'generic-mover'));
  for (const [id, name, profileId, universe, address] of MORE_FIXTURES)
    show.fixtures.push({ id, name, profileId, universe, address });
  show.fixtureLayout = GROUPS.map(([id, name, members]) => ({ id, name, members: [...members] }));
  show.sanctuaryMap = sanctuaryMap(sampleShow());
  for (const scene of show.scenes) scene.values = withMoreFixtures(scene.values, scene.id);

  const worship = show.scenes.find((/** @type {any} */ scene) => scene.id === 'worship');
  worship.fade = 1.2;
  const step = (
    /** @type {number} */ fade,
    /** @type {number} */ hold,
    /** @type {Record<string, number[]>} */ changes,
  ) => ({ fade, hold, values: { ...clone(worship.values), ...changes } });
  worship.sequence = {
    mode: 'once',
    firstHold: 1.3,
    steps: [
      step(1.4, 1.2, {
        'wash-l': [235, 188, 35, 255, 0],
        'wash-c': [216, 67, 30, 247, 12],
        'back-r': [240, 222, 42, 138, 0],
        'mover-l': mover(154, 120, [190, 138, 55, 255, 0]),
        'mover-r': mover(101, 120, [190, 45, 110, 255, 0]),
      }),
      step(1.5, 1, {
        'wash-l': [187, 15, 120, 240, 32],
        'wash-c': [195, 38, 77, 255, 40],
        'wash-r': [195, 41, 151, 244, 9],
        back: [221, 50, 170, 255, 48],
        'mover-l': mover(107, 110, [126, 20, 132, 255, 25]),
        'mover-r': mover(147, 110, [126, 20, 132, 255, 25]),
      }),
    ],
  };
  worship.timeline = sequenceToTimeline(show, worship).timeline;

  const walkOut = show.scenes.find((/** @type {any} */ scene) => scene.id === 'walk-out');
  walkOut.fade = 1.5;
  walkOut.sequence = {
    mode: 'once',
    firstHold: 0.8,
    steps: [
      {
        fade: 2.5,
        hold: 0,
        values: {
          ...clone(walkOut.values),
          house: [255],
          'house-f': [225],
          'wash-c': [75, 130, 50, 235, 18],
        },
      },
    ],
  };
  return show;
}
