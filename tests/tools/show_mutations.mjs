// Seeded generation of show rule calls for the differential check: documents from the sample show
// and the case tables' fixtures, damaged by random mutations, then handed to validateShow and to the
// show edits with arguments taken from the same document.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { builtinProfiles, sampleShow } from '../../web/model/builtins.js';
import { emptyShow } from '../../web/model/show_document.js';

const vectorsDir = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'vectors', 'show');

/** A small, fast, seeded generator (mulberry32): the same seed gives the same round everywhere. */
export function randomSource(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const int = (n) => Math.floor(next() * n);
  const pick = (list) => list[int(list.length)];
  const chance = (p) => next() < p;
  return { next, int, pick, chance };
}

// JSON has no spelling for Infinity; these stand-ins are replaced in the text by numbers that every
// JSON reader rounds to ±Infinity, as the console and the browser both do.
const INFINITY = '\u0000+inf\u0000';
const MINUS_INFINITY = '\u0000-inf\u0000';

/** The JSON line of a call, with the stand-ins written as 1e400 and -1e400. */
export function callLine(name, input) {
  const text = JSON.stringify({ function: name, input });
  if (!text.includes('\\u0000')) return text;
  return text
    .replaceAll(JSON.stringify(INFINITY), '1e400')
    .replaceAll(JSON.stringify(MINUS_INFINITY), '-1e400');
}

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const copy = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));

function loadFixtures() {
  const shows = [sampleShow(), emptyShow()];
  const profiles = [...builtinProfiles()];
  for (const file of fs.readdirSync(vectorsDir).sort()) {
    const table = JSON.parse(fs.readFileSync(path.join(vectorsDir, file), 'utf8'));
    for (const fixture of Object.values(table.fixtures ?? {})) {
      if (!isObject(fixture)) continue;
      if (Object.hasOwn(fixture, 'universes') && Object.hasOwn(fixture, 'version')) shows.push(fixture);
      else if (Object.hasOwn(fixture, 'channels') && Object.hasOwn(fixture, 'manufacturer'))
        profiles.push(fixture);
    }
  }
  return { shows, profiles };
}

const LONG = 'x'.repeat(300);
const STRINGS = [
  '',
  ' ',
  '  \u00a0 ',
  'a',
  'A',
  '1',
  '01',
  '1.0',
  '-1',
  '0',
  '10',
  '4294967295',
  'NaN',
  'Infinity',
  'null',
  'true',
  '__proto__',
  'constructor',
  'prototype',
  'toString',
  'hasOwnProperty',
  'valueOf',
  'Wash',
  'Wash   Left\tSide',
  ' Stage ',
  'x'.repeat(48),
  'x'.repeat(49),
  'x'.repeat(63),
  'x'.repeat(64),
  'x'.repeat(65),
  'x'.repeat(80),
  'x'.repeat(81),
  LONG,
  '😀'.repeat(32),
  `${'x'.repeat(61)}😀😀`,
  `${'y'.repeat(62)}\ud83d`,
  'é',
  'Ünïcödé name',
  'İ',
  'Open İ',
  'OPEN',
  'Shutter Open',
  'Strobe speed',
  'no\u00a0function',
  'Lamp On',
  '\u212a',
  'K\u212aelvin',
  '\u2028',
  '\ufeffname\ufeff',
  '\ud800',
  'a\udc00b',
  '\ud83d\ude00',
  'ß',
  'ǅ',
  'Σ',
  'wash-l',
  'generic-rgbw',
  'generic-dimmer',
  'scene-1',
  'rail',
  'before',
  'after',
  'group',
  'snap',
  'fade',
  'loop',
  'once',
  'violet',
  'blue',
  'relay',
  'intensity',
  'unused',
  'other',
  'shutter',
  'red',
  'wash',
  'dimmer',
  'always',
  'signed_in',
  'unlocked',
  'ofl',
  'gdtf',
  'qlc',
  'manufacturer',
  'generic/4-channel-dimmer-pack',
  'shown',
  'advanced',
  'hidden',
  'state',
  'variable',
  'fixed',
  'unknown',
  '10.0.0.1',
  '0.1.2.3',
  '224.0.0.1',
  '192.168.001.1',
  '255.255.255.255',
  'COM1',
  'com7',
  'COM0',
  '/dev/ttyUSB0',
  '/dev/cu.usbserial-A1',
  '/dev/tty.usbserial',
  '#FFAA00',
  '#ffaa0',
  '#GGGGGG',
  'ff000000',
  'FF00FF00',
];
const NUMBERS = [
  0,
  -0,
  1,
  2,
  3,
  -1,
  0.5,
  1.5,
  0.1,
  0.49999999999999994,
  2.5,
  7,
  15,
  16,
  31,
  48,
  60,
  60.5,
  64,
  80,
  100,
  127,
  128,
  254,
  255,
  256,
  511,
  512,
  513,
  1000,
  3600,
  3601,
  32767,
  32768,
  32769,
  65535,
  65536,
  16777215,
  16777216,
  4294967295,
  4294967296,
  1e6,
  1000001,
  2 ** 53,
  2 ** 53 + 2,
  1e21,
  1e-7,
  -1e-7,
  5e-324,
  1.7976931348623157e308,
];
const KEYS = [
  'id',
  'name',
  'version',
  'universes',
  'profiles',
  'fixtures',
  'scenes',
  'outputs',
  'triggers',
  'usbOutput',
  'fixtureLayout',
  'pixelControllers',
  'sanctuaryMap',
  'colorPresets',
  'pixelEffectPresets',
  'channels',
  'fine',
  'switch',
  'master',
  'variants',
  'channel',
  'ranges',
  'min',
  'max',
  'kind',
  'snap',
  'inverted',
  'blackout',
  'default',
  'role',
  'programMode',
  'beam',
  'type',
  'angle',
  'source',
  'key',
  'revision',
  'mode',
  'manufacturer',
  'profileId',
  'universe',
  'address',
  'icon',
  'bodyFt',
  'length',
  'depth',
  'height',
  'members',
  'fade',
  'hold',
  'values',
  'channelTransitions',
  'released',
  'pixels',
  'pixelEffects',
  'sequence',
  'steps',
  'firstHold',
  'timeline',
  'tracks',
  'slot',
  'keys',
  'value',
  'color',
  'host',
  'portAddress',
  'path',
  'sceneId',
  'access',
  'format',
  'show',
  'liveOrder',
  'savedAt',
  '0',
  '1',
  '2',
  '10',
  '01',
  '-1',
  '4294967294',
  '4294967295',
  '__proto__',
  'constructor',
  'toString',
  '',
];

/** Every object and array in a document, with the way to reach it. */
function containers(document) {
  const found = [];
  const walk = (value, depth) => {
    if (value === null || typeof value !== 'object' || depth > 40) return;
    found.push(value);
    for (const child of Array.isArray(value) ? value : Object.values(value)) walk(child, depth + 1);
  };
  walk(document, 0);
  return found;
}

function strings(document) {
  const found = [];
  const walk = (value) => {
    if (typeof value === 'string') found.push(value);
    else if (value !== null && typeof value === 'object')
      for (const child of Array.isArray(value) ? value : Object.values(value)) walk(child);
  };
  walk(document);
  return found;
}

/** Writes an own member even when the key is "__proto__", as JSON.parse would have made it. */
function put(object, key, value) {
  Object.defineProperty(object, key, { value, writable: true, enumerable: true, configurable: true });
}

function makeValueMaker(random, document) {
  let found;
  const texts = () => (found ??= strings(document));
  const scalar = () => {
    switch (random.int(9)) {
      case 0:
        return random.pick(NUMBERS);
      case 1:
        return -random.pick(NUMBERS);
      case 2:
        return random.pick([INFINITY, MINUS_INFINITY]);
      case 3:
        return random.pick([null, true, false]);
      case 4:
      case 5:
        return texts().length > 0 ? random.pick(texts()) : random.pick(STRINGS);
      case 6:
        return random.int(600);
      default:
        return random.pick(STRINGS);
    }
  };
  const value = (depth = 0) => {
    const kind = random.int(12);
    if (kind < 8 || depth > 2) return scalar();
    if (kind === 8) return [];
    if (kind === 9) return {};
    if (kind === 10) return Array.from({ length: 1 + random.int(4) }, () => value(depth + 1));
    const object = {};
    for (let i = random.int(4); i > 0; i -= 1) put(object, random.pick(KEYS), value(depth + 1));
    return object;
  };
  return value;
}

/** Applies one random mutation somewhere in the document (in place). */
function mutate(random, document) {
  const nodes = containers(document);
  if (nodes.length === 0) return;
  const node = random.pick(nodes);
  const value = makeValueMaker(random, document);
  const keys = Array.isArray(node) ? node.map((_, i) => i) : Object.keys(node);
  const key = keys.length > 0 ? random.pick(keys) : undefined;
  const set = (k, v) => (Array.isArray(node) ? (node[k] = v) : put(node, k, v));
  switch (random.int(14)) {
    case 0:
    case 1:
    case 2: // a value of another type or range
      if (key !== undefined) set(key, value());
      return;
    case 3: // a member or entry goes missing
      if (key === undefined) return;
      if (Array.isArray(node)) node.splice(key, 1);
      else delete node[key];
      return;
    case 4: // a duplicate entry, which duplicates its id
      if (Array.isArray(node) && node.length > 0)
        node.splice(random.int(node.length + 1), 0, copy(random.pick(node)));
      return;
    case 5: {
      // a member the document should or should not have
      if (Array.isArray(node)) node.push(value());
      else put(node, random.pick(KEYS), value());
      return;
    }
    case 6: {
      // keys in another order (integer-like keys still come first when printed)
      if (Array.isArray(node)) {
        if (node.length > 1) node.push(node.shift());
        return;
      }
      const entries = Object.entries(node);
      for (const k of Object.keys(node)) delete node[k];
      for (let i = entries.length - 1; i > 0; i -= 1) {
        const j = random.int(i + 1);
        [entries[i], entries[j]] = [entries[j], entries[i]];
      }
      for (const [k, v] of entries) put(node, k, v);
      return;
    }
    case 7: {
      // a number nudged across a limit
      if (key === undefined || typeof node[key] !== 'number') return;
      const n = node[key];
      set(key, random.pick([n + 1, n - 1, n + 0.5, n * 2, -n, n + 1e-9, n * 256, n + 256]));
      return;
    }
    case 8: {
      // deep nesting
      if (key === undefined) return;
      let nested = node[key];
      for (let i = 20 + random.int(30); i > 0; i -= 1)
        nested = random.chance(0.5) ? [nested] : { value: nested };
      set(key, nested);
      return;
    }
    case 9: {
      // a value copied from elsewhere in the same document (often the right type, wrong place)
      if (key === undefined) return;
      const other = random.pick(nodes);
      const otherKeys = Array.isArray(other) ? other.map((_, i) => i) : Object.keys(other);
      if (otherKeys.length > 0) set(key, copy(other[random.pick(otherKeys)]));
      return;
    }
    case 10: // an integer-like key
      if (!Array.isArray(node))
        put(node, random.pick(['0', '1', '7', '10', '01', '4294967294', '4294967295', '-0']), value());
      return;
    case 11: {
      // a long or unusual text
      if (key !== undefined && typeof node[key] === 'string') set(key, random.pick(STRINGS));
      else if (key !== undefined) set(key, random.pick(STRINGS));
      return;
    }
    case 12: {
      // a member renamed
      if (Array.isArray(node) || key === undefined) return;
      const moved = node[key];
      delete node[key];
      put(node, random.pick(KEYS), moved);
      return;
    }
    default: // a whole number where a text belongs, or the other way round
      if (key !== undefined) set(key, typeof node[key] === 'number' ? String(node[key]) : random.int(40));
  }
}

const listOf = (show, key) => (isObject(show) && Array.isArray(show[key]) ? show[key] : []);
const idsOf = (list) =>
  list
    .filter(isObject)
    .map((entry) => entry.id)
    .filter((id) => typeof id === 'string');

/** A generator of calls: each is { name, input } with the input shaped as the case tables shape it. */
export function callGenerator(seed) {
  const random = randomSource(seed);
  const { shows, profiles } = loadFixtures();
  // Documents are kept as text: parsing a fresh copy is the fastest deep copy there is.
  const showTexts = shows.map((show) => JSON.stringify(show));
  const smallShows = showTexts.filter((text) => text.length < 8000);
  const profileTexts = profiles.map((profile) => JSON.stringify(profile));

  const someShow = () => JSON.parse(random.chance(0.97) ? random.pick(smallShows) : random.pick(showTexts));
  const damaged = (document, most = 3) => {
    for (let i = 1 + random.int(most); i > 0; i -= 1) mutate(random, document);
    return document;
  };
  // Arguments: mostly ids and numbers that the document uses, sometimes anything.
  const fixtureIdOf = (show) =>
    random.chance(0.85) ? random.pick([...idsOf(listOf(show, 'fixtures')), 'nobody']) : random.pick(STRINGS);
  const profileIdOf = (show) =>
    random.chance(0.85) ? random.pick([...idsOf(listOf(show, 'profiles')), 'nothing']) : random.pick(STRINGS);
  const universeOf = (show) => {
    if (random.chance(0.8)) {
      const numbers = listOf(show, 'universes')
        .filter(isObject)
        .map((u) => u.id);
      if (numbers.length > 0) return random.pick(numbers);
    }
    return random.pick([...NUMBERS, null, '1', INFINITY]);
  };
  const addressOf = () =>
    random.chance(0.8) ? 1 + random.int(512) : random.pick([...NUMBERS, null, '1', INFINITY]);
  const someProfile = (show) => {
    const own = listOf(show, 'profiles');
    const base =
      own.length > 0 && random.chance(0.5) ? copy(random.pick(own)) : JSON.parse(random.pick(profileTexts));
    return random.chance(0.4) ? damaged(base, 2) : base;
  };
  const mappingFor = (profile) =>
    Array.from({ length: listOf(profile, 'channels').length }, () => random.int(8) - 2);

  const makers = [
    [40, () => ({ name: 'validateShow', input: damaged(someShow()) })],
    [4, () => ({ name: 'validateShow', input: someShow() })],
    [3, () => ({ name: 'validateProfile', input: damaged(JSON.parse(random.pick(profileTexts)), 2) })],
    [
      6,
      () => {
        const show = random.chance(0.6) ? someShow() : damaged(someShow(), 2);
        const input = {
          show,
          profile: someProfile(show),
          universe: universeOf(show),
          address: random.chance(0.4) ? null : addressOf(),
          baseName: random.pick(STRINGS),
        };
        if (random.chance(0.7))
          input.quantity = random.chance(0.8) ? 1 + random.int(24) : random.pick([0, 25, 1.5, '2', null]);
        if (random.chance(0.2)) input.icon = random.pick(STRINGS);
        if (random.chance(0.2))
          input.bodyFt = random.pick([{ height: 2 }, { length: 1, depth: 2 }, {}, null, { width: 1 }]);
        return { name: 'addFixtures', input };
      },
    ],
    [
      5,
      () => {
        const show = random.chance(0.5) ? someShow() : damaged(someShow(), 2);
        return { name: 'removeFixture', input: { show, fixtureId: fixtureIdOf(show) } };
      },
    ],
    [
      5,
      () => {
        const show = random.chance(0.5) ? someShow() : damaged(someShow(), 2);
        return {
          name: 'moveFixture',
          input: { show, fixtureId: fixtureIdOf(show), universe: universeOf(show), address: addressOf() },
        };
      },
    ],
    [
      3,
      () => {
        const show = random.chance(0.5) ? someShow() : damaged(someShow(), 2);
        return {
          name: 'checkPatch',
          input: {
            show,
            universe: universeOf(show),
            address: addressOf(),
            count: random.int(40),
            leaveOut: random.chance(0.5) ? fixtureIdOf(show) : '',
          },
        };
      },
    ],
    [
      2,
      () => {
        const show = random.chance(0.5) ? someShow() : damaged(someShow(), 2);
        return {
          name: 'findFreeAddress',
          input: { show, universe: universeOf(show), count: random.int(600) - 10 },
        };
      },
    ],
    [
      4,
      () => {
        const show = random.chance(0.5) ? someShow() : damaged(someShow(), 2);
        const name = random.pick(STRINGS);
        return random.pick([
          {
            name: 'addUniverse',
            input: { show, number: random.chance(0.5) ? null : universeOf(show), name },
          },
          { name: 'renameUniverse', input: { show, number: universeOf(show), name } },
          { name: 'removeUniverse', input: { show, number: universeOf(show) } },
        ]);
      },
    ],
    [3, () => ({ name: 'effectiveLayout', input: damaged(someShow(), 2) })],
    [
      4,
      () => {
        const show = random.chance(0.5) ? someShow() : damaged(someShow(), 2);
        const ids = Array.from({ length: random.int(5) }, () => fixtureIdOf(show));
        return {
          name: 'groupFixtures',
          input: {
            show,
            ids,
            name: random.pick(STRINGS),
            groupId: random.chance(0.5) ? '' : random.pick(STRINGS),
          },
        };
      },
    ],
    [
      5,
      () => {
        const show = random.chance(0.5) ? someShow() : damaged(someShow(), 2);
        return {
          name: 'placeFixtureTile',
          input: {
            show,
            moving: fixtureIdOf(show),
            target: fixtureIdOf(show),
            position: random.pick(['before', 'after', 'group', 'beside']),
            groupName: random.pick(STRINGS),
          },
        };
      },
    ],
    [
      6,
      () => {
        const show = random.chance(0.5) ? someShow() : damaged(someShow(), 2);
        const profile = someProfile(show);
        if (random.chance(0.3) && isObject(profile)) profile.id = profileIdOf(show);
        const input = { show, profileId: profileIdOf(show), profile };
        if (random.chance(0.3)) input.mapping = mappingFor(profile);
        return { name: 'replaceProfile', input };
      },
    ],
    [
      3,
      () => {
        const show = random.chance(0.5) ? someShow() : damaged(someShow(), 2);
        return {
          name: 'removeProfile',
          input: { show, profileId: profileIdOf(show), removeFixtures: random.chance(0.5) },
        };
      },
    ],
    [
      2,
      () => {
        const show = someShow();
        const backup = {
          format: 'pellora-lighting-show-backup',
          version: 1,
          savedAt: '2026-03-01T14:05:09.123Z',
          show,
          liveOrder: idsOf(listOf(show, 'scenes')),
        };
        return { name: 'readShowBackup', input: damaged(backup, 2) };
      },
    ],
    [
      2,
      () => {
        const show = damaged(someShow(), 1);
        const fixtures = listOf(show, 'fixtures');
        const fixture = fixtures.length > 0 ? random.pick(fixtures) : {};
        const scenes = listOf(show, 'scenes').filter(isObject);
        const values = scenes.length > 0 ? scenes[random.int(scenes.length)].values : {};
        return { name: 'fixtureLevels', input: { show, fixture, values: values ?? {} } };
      },
    ],
    [2, () => ({ name: 'newSceneName', input: damaged(someShow(), 2) })],
    [
      2,
      () => {
        const option = { name: random.pick(STRINGS), min: random.int(3), max: random.int(3) };
        if (random.chance(0.2)) option.kind = random.pick(['state', 'variable', 'other']);
        return { name: 'isVariableOption', input: option };
      },
    ],
    [
      2,
      () => {
        const from = someProfile(null);
        const to = someProfile(null);
        return { name: 'mapProfileChannels', input: { from, to, uniqueRoles: random.chance(0.5) } };
      },
    ],
  ];
  const total = makers.reduce((sum, [weight]) => sum + weight, 0);
  return () => {
    let roll = random.int(total);
    for (const [weight, make] of makers) {
      if (roll < weight) return make();
      roll -= weight;
    }
    throw new Error('unreachable');
  };
}
