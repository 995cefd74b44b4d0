// The catalog models that come with the interface itself, from the manufacturer's own DMX chart:
// Elation's SEVEN PAR 7IP and 19IP (firmware 1.05 and later). They take the place of any catalog
// entry with the same key.
import { validateProfile } from './profiles.js';

const REVISION = '1.05+';
const COLORS = [
  ['Red', 'red'],
  ['Green', 'green'],
  ['Blue', 'blue'],
  ['White', 'white'],
  ['Amber', 'amber'],
  ['Lime', 'lime'],
  ['UV', 'uv'],
];

/** @param {string} name @param {string} role */
const fader = (name, role) => ({ name, role, default: 0, snap: false });

/** @param {string} name @param {number} first @param {number} count @param {(n: number) => [number, number]} span */
function numbered(name, first, count, span) {
  return Array.from({ length: count }, (_, k) => {
    const [min, max] = span(first + k);
    return { name: `${name} ${first + k}`, min, max: Math.min(max, 255), kind: 'state' };
  });
}

const shutter = () => ({
  name: 'Shutter / Strobe',
  role: 'shutter',
  default: 32,
  snap: true,
  blackout: 0,
  ranges: [
    { name: 'Closed', min: 0, max: 31, kind: 'state' },
    { name: 'Open', min: 32, max: 63, kind: 'state' },
    { name: 'Strobe', min: 64, max: 95, kind: 'variable' },
    { name: 'Open', min: 96, max: 127, kind: 'state' },
    { name: 'Pulse strobe', min: 128, max: 159, kind: 'variable' },
    { name: 'Open', min: 160, max: 191, kind: 'state' },
    { name: 'Random strobe', min: 192, max: 223, kind: 'variable' },
    { name: 'Open', min: 224, max: 255, kind: 'state' },
  ],
});

const dimmingCurve = () => ({
  name: 'Dimming curve',
  role: 'other',
  default: 121,
  snap: true,
  ranges: [
    ['Standard', 0, 20],
    ['Stage', 21, 40],
    ['TV', 41, 60],
    ['Architectural', 61, 80],
    ['Theater', 81, 100],
    ['Stage 2', 101, 120],
    ['Fixture setting', 121, 255],
  ].map(([name, min, max]) => ({ name, min, max, kind: 'state' })),
});

// Program 12 and Macro 64 would run past 255 by the chart's step; they end at 255.
const internalProgram = () => ({
  name: 'Internal program',
  role: 'other',
  default: 0,
  snap: true,
  ranges: [
    { name: 'No function', min: 0, max: 19, kind: 'state' },
    ...numbered('Program', 1, 12, (n) => [20 * n, 20 * (n + 1) - 1]),
  ],
});

const colorMacro = () => ({
  name: 'Color macro',
  role: 'color-wheel',
  default: 0,
  snap: true,
  ranges: numbered('Macro', 1, 64, (n) => [4 * n - 3, 4 * n]),
});

/** Intensity with its fine byte at the next position. @param {number} at */
const intensityPair = (at) => [
  { ...fader('Intensity', 'intensity'), fine: [at + 1] },
  fader('Intensity fine', 'other'),
];

const colors = () => COLORS.map(([name, role]) => fader(name, role));

function masterChannels() {
  return [
    shutter(),
    ...intensityPair(1),
    dimmingCurve(),
    internalProgram(),
    fader('Program speed', 'speed'),
    fader('Program fade', 'speed'),
    colorMacro(),
  ];
}

/** @type {[string, string, () => object[]][]} mode key, mode name, channels */
const MODES = [
  ['rgb', 'RGB', () => colors().slice(0, 3)],
  ['rgbseven', 'RGBSeven', () => colors().slice(0, 3)],
  ['8bit', '8Bit', colors],
  [
    '16bit',
    '16Bit',
    () =>
      COLORS.flatMap(([name, role], k) => [
        { ...fader(name, role), fine: [2 * k + 1] },
        fader(`${name} fine`, 'other'),
      ]),
  ],
  ['master', 'Master', () => [...masterChannels(), ...colors()]],
  ['hsi', 'HSI', () => [...intensityPair(0), fader('Hue', 'other'), fader('Saturation', 'other')]],
  [
    'hsi-master',
    'HSI Mast',
    () => [...masterChannels(), fader('Hue', 'other'), fader('Saturation', 'other')],
  ],
];

const MODELS = [7, 19].map((size) => ({
  key: `elation/seven-par-${size}ip`,
  name: `SEVEN PAR ${size}IP`,
  aliases: [`SEVENPAR ${size}IP`, `SEVEN PAR ${size} IP`],
  page: `https://www.elationlighting.com/seven-par-${size}ip`,
}));

/** @param {string} key @param {string} modeKey */
const profileId = (key, modeKey) => `manufacturer-${key.replace('/', '-')}-${modeKey}`;

/**
 * The built-in entries in the catalog's own index format, with a `documentation` link and no shard.
 * @returns {import('./catalog_profiles.js').CatalogEntry[]}
 */
export function manufacturerEntries() {
  return MODELS.map((model) => ({
    key: model.key,
    manufacturer: 'Elation',
    name: model.name,
    type: 'wash',
    revision: REVISION,
    modes: MODES.map(([modeKey, mode, channels]) => ({
      id: profileId(model.key, modeKey),
      mode,
      slots: channels().length,
    })),
    aliases: [...model.aliases],
    documentation: model.page,
  }));
}

/** @param {unknown} key */
export function isManufacturerKey(key) {
  return MODELS.some((model) => model.key === key);
}

/**
 * Every personality of a built-in model, checked, in the chart's order.
 * @param {string} key
 */
export function manufacturerProfiles(key) {
  const model = MODELS.find((candidate) => candidate.key === key);
  if (!model) return [];
  return MODES.map(([modeKey, mode, channels]) =>
    validateProfile({
      id: profileId(key, modeKey),
      name: model.name,
      mode,
      manufacturer: 'Elation',
      type: 'wash',
      channels: channels(),
      source: { kind: 'manufacturer', key, revision: REVISION },
    }),
  );
}
