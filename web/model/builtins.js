// What a new booth ships with: a small set of generic fixture profiles and the sample show "Sunday
// Service", so that playback can be demonstrated before anything is patched. Each call builds a new
// document; callers may change what they get without touching anyone else's copy.
import { genericDimmerProfile } from './generic_profiles.js';
import { channelRoles } from './profiles.js';
import { emptyShow } from './show_document.js';

/**
 * A channel named after its role's label unless given a name of its own.
 * @param {string} role
 * @param {string} [name]
 * @param {number} [level]
 */
function channel(role, name, level = 0) {
  return { name: name ?? channelRoles.find((entry) => entry.id === role)?.label, role, default: level };
}

/**
 * @param {string} id
 * @param {string} name
 * @param {string} type
 * @param {object[]} channels
 */
function profile(id, name, type, channels) {
  return { id, name, mode: `${channels.length} ch`, manufacturer: 'Generic', type, channels };
}

function shutter() {
  return {
    ...channel('shutter', undefined, 255),
    blackout: 0,
    ranges: [
      { name: 'Closed', min: 0, max: 15 },
      { name: 'Open', min: 240, max: 255 },
    ],
  };
}

/** The eight generic profiles, in the order the profile library lists them. */
export function builtinProfiles() {
  return [
    profile('generic-rgbw', 'LED Wash RGBW', 'wash', [
      channel('intensity'),
      channel('red'),
      channel('green'),
      channel('blue'),
      channel('white'),
    ]),
    profile('generic-rgb', 'LED Wash RGB', 'wash', [channel('red'), channel('green'), channel('blue')]),
    genericDimmerProfile(1),
    profile('generic-tunable', 'Warm / Cool White', 'wash', [
      channel('intensity'),
      channel('white', 'Warm White'),
      channel('white', 'Cool White'),
    ]),
    profile('generic-bar', 'LED Bar RGBA', 'bar', [
      channel('intensity'),
      channel('red'),
      channel('green'),
      channel('blue'),
      channel('amber'),
    ]),
    profile('generic-mover', 'RGBW Moving Head', 'mover', [
      channel('pan', undefined, 127),
      channel('tilt', undefined, 127),
      channel('speed', 'Movement Speed'),
      channel('intensity'),
      shutter(),
      channel('red'),
      channel('green'),
      channel('blue'),
      channel('white'),
    ]),
    profile('generic-rgbwauv', 'LED Wash RGBWA+UV', 'wash', [
      channel('intensity'),
      channel('red'),
      channel('green'),
      channel('blue'),
      channel('white'),
      channel('amber'),
      channel('uv'),
    ]),
    { ...genericDimmerProfile(4), name: '4-Channel Dimmer Pack' },
  ];
}

/** @type {[string, string, string, number, number][]} */
const SAMPLE_FIXTURES = [
  ['wash-l', 'Stage Wash L', 'generic-rgbw', 1, 1],
  ['wash-r', 'Stage Wash R', 'generic-rgbw', 1, 9],
  ['key-l', 'Key Light L', 'generic-dimmer', 1, 17],
  ['key-r', 'Key Light R', 'generic-dimmer', 1, 18],
  ['back', 'Back Light', 'generic-rgbw', 1, 25],
  ['house', 'House Lights', 'generic-dimmer', 1, 33],
  ['bar-l', 'LED Bar L', 'generic-bar', 2, 1],
  ['bar-r', 'LED Bar R', 'generic-bar', 2, 9],
];

// Both washes share one look (intensity, red, green, blue, white), both key lights one level, the back
// light its own look, the house lights one level, and both bars one look (intensity, red, green,
// blue, amber).
/** @type {[string, string, number, string, number[], number, number[], number, number[]][]} */
const SAMPLE_SCENES = [
  [
    'walk-in',
    'Walk In',
    3,
    'violet',
    [108, 100, 53, 212, 38],
    92,
    [93, 129, 64, 243, 12],
    180,
    [137, 116, 44, 255, 0],
  ],
  [
    'worship',
    'Worship',
    2,
    'blue',
    [212, 30, 100, 255, 0],
    128,
    [210, 60, 60, 255, 0],
    35,
    [165, 37, 75, 255, 0],
  ],
  [
    'message',
    'Message',
    1.5,
    'amber',
    [162, 255, 182, 70, 165],
    231,
    [93, 244, 100, 30, 38],
    85,
    [82, 37, 0, 0, 215],
  ],
  [
    'prayer',
    'Prayer',
    4,
    'rose',
    [69, 255, 76, 168, 20],
    73,
    [83, 238, 72, 167, 0],
    27,
    [53, 222, 52, 152, 0],
  ],
  [
    'communion',
    'Communion',
    3,
    'teal',
    [98, 32, 224, 191, 24],
    110,
    [78, 63, 247, 163, 0],
    51,
    [96, 43, 246, 169, 0],
  ],
  [
    'baptism',
    'Baptism',
    2,
    'ice',
    [192, 125, 178, 230, 175],
    186,
    [160, 83, 155, 229, 210],
    86,
    [162, 97, 142, 247, 0],
  ],
  [
    'house-up',
    'House Up',
    2,
    'amber',
    [52, 237, 183, 107, 194],
    72,
    [56, 243, 167, 61, 152],
    255,
    [46, 142, 30, 0, 241],
  ],
  [
    'walk-out',
    'Walk Out',
    5,
    'violet',
    [71, 157, 58, 230, 18],
    56,
    [77, 137, 91, 241, 0],
    201,
    [111, 171, 83, 255, 0],
  ],
];

const SAMPLE_PROFILES = new Set(['generic-rgbw', 'generic-dimmer', 'generic-bar']);

/** The sample show: two universes, three of the built-in profiles, eight fixtures and eight scenes. */
export function sampleShow() {
  return {
    ...emptyShow(),
    name: 'Sunday Service',
    universes: [
      { id: 1, name: 'Stage & house' },
      { id: 2, name: 'Accent fixtures' },
    ],
    profiles: builtinProfiles().filter((candidate) => SAMPLE_PROFILES.has(candidate.id)),
    fixtures: SAMPLE_FIXTURES.map(([id, name, profileId, universe, address]) => ({
      id,
      name,
      profileId,
      universe,
      address,
    })),
    scenes: SAMPLE_SCENES.map(([id, name, fade, color, washes, keys, back, house, bars]) => ({
      id,
      name,
      color,
      fade,
      values: {
        'wash-l': [...washes],
        'wash-r': [...washes],
        'key-l': [keys],
        'key-r': [keys],
        back: [...back],
        house: [house],
        'bar-l': [...bars],
        'bar-r': [...bars],
      },
    })),
  };
}
