// Program's own rules, which the console never applies: channel signatures and grouping, mixed
// values, writing a value across differing fixtures, range options, colours, the scene record,
// copy names and undo grouping.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { buildControls, writeFull } from '../../web/app/program/channel_controls.js';
import { writeControlValue, rangeOptions, writeOption } from '../../web/app/program/value_writing.js';
import {
  colorTargets,
  currentColor,
  writeColor,
  hsvToRgb,
  rgbToHsv,
  wheelPosition,
  addRecentColor,
} from '../../web/app/program/color_tools.js';
import { roleFromName } from '../../web/app/program/role_guess.js';
import {
  copyName,
  draftFromScene,
  newDraft,
  sceneRecord,
  selectCue,
  NAME_REQUIRED,
} from '../../web/app/program/scene_draft.js';
import {
  recordEdit,
  undoLast,
  undoEntryCount,
  clearUndo,
  UNDO_LIMIT,
} from '../../web/app/program/scene_undo.js';
import { validateScene } from '../../web/model/scenes.js';
import { sampleShow } from '../../web/model/builtins.js';

const ch = (name, role, extra = {}) => ({ name, role, default: 0, ...extra });
const profile = (id, channels) => ({
  id,
  name: id,
  mode: `${channels.length} ch`,
  manufacturer: 'Test',
  type: 'other',
  channels,
});
const SHUTTER_A = ch('Shutter', 'shutter', {
  ranges: [
    { name: 'Closed', min: 0, max: 15 },
    { name: 'Open', min: 240, max: 255 },
  ],
});
const SHUTTER_B = ch('Strobe', 'shutter', {
  ranges: [
    { name: 'Shutter closed', min: 0, max: 9 },
    { name: 'Strobe', min: 10, max: 199 },
    { name: 'Shutter open', min: 200, max: 255 },
  ],
});

/** A show of the given profiles with one fixture each, named after the profile. */
function showOf(profiles) {
  return {
    profiles,
    fixtures: profiles.map((entry, k) => ({
      id: entry.id,
      name: entry.id,
      profileId: entry.id,
      universe: 1,
      address: 1 + 40 * k,
    })),
  };
}

const controlsFor = (profiles, values = {}, advanced = false) =>
  buildControls(
    showOf(profiles),
    values,
    profiles.map((entry) => entry.id),
    advanced,
  );
const summary = (controls) =>
  controls.map(
    (control) => `${control.name}:${control.targets.map((target) => target.fixture.id).join('+')}`,
  );

test('channels group across fixtures by role, by name where the role repeats or says warm or cool, and by guessed role', () => {
  const cases = [
    {
      name: 'a dimmer and an LED wash share the intensity fader; colours the dimmer lacks stand alone',
      profiles: [
        profile('dimmer', [ch('Dimmer', 'intensity')]),
        profile('wash', [
          ch('Intensity', 'intensity'),
          ch('Red', 'red'),
          ch('Green', 'green'),
          ch('Blue', 'blue'),
        ]),
      ],
      expected: ['Dimmer:dimmer+wash', 'Red:wash', 'Green:wash', 'Blue:wash'],
    },
    {
      name: 'warm and cool whites stay apart from a plain white',
      profiles: [
        profile('tunable', [ch('Warm White', 'white'), ch('Cool White', 'white')]),
        profile('rgbw', [ch('White', 'white')]),
        profile('tunable2', [ch('Cool  white!', 'white'), ch('Warm-White', 'white')]),
      ],
      expected: ['Warm White:tunable+tunable2', 'Cool White:tunable+tunable2', 'White:rgbw'],
    },
    {
      name: 'an `other` channel named for a colour joins that colour',
      profiles: [
        profile('chart', [ch('Red', 'other'), ch('Macro', 'other')]),
        profile('wash', [ch('Red', 'red')]),
      ],
      expected: ['Red:chart+wash', 'Macro:chart'],
    },
    {
      name: 'a repeated signature inside one fixture is made unique',
      profiles: [profile('pack', [ch('Macro', 'other'), ch('macro', 'other')])],
      expected: ['Macro:pack', 'macro:pack'],
    },
    {
      name: 'unused and hidden channels never show',
      profiles: [
        profile('odd', [
          ch('Spare', 'unused'),
          ch('Secret', 'zoom', { programMode: 'hidden' }),
          ch('Zoom', 'zoom'),
        ]),
      ],
      expected: ['Zoom:odd'],
    },
  ];
  for (const entry of cases)
    assert.deepEqual(summary(controlsFor(entry.profiles).controls), entry.expected, entry.name);
});

test('fine slots are advanced: hidden until asked for, then grouped by their coarse channel', () => {
  const a = profile('mover-a', [ch('Pan', 'pan', { fine: [1] }), ch('Pan fine', 'pan-fine')]);
  const b = profile('mover-b', [
    ch('Pan', 'pan', { fine: [2] }),
    ch('Tilt', 'tilt'),
    ch('Pan Fine', 'other'),
  ]);
  const hidden = controlsFor([a, b]);
  assert.equal(hidden.hasAdvanced, true);
  assert.deepEqual(summary(hidden.controls), ['Pan:mover-a+mover-b', 'Tilt:mover-b']);
  const shown = controlsFor([a, b], {}, true);
  assert.deepEqual(summary(shown.controls), [
    'Pan:mover-a+mover-b',
    'Pan fine:mover-a+mover-b',
    'Tilt:mover-b',
  ]);
  assert.equal(shown.controls[1].fine, true);
});

test('the name guess follows the catalog rule', () => {
  const cases = [
    ['Red', 'red'],
    ['Warm White', 'white'],
    ['Ultra-Violet', 'uv'],
    ['ColorAdd G', 'green'],
    ['Intensity Blue', 'blue'],
    ['Intensity', 'intensity'],
    ['Master Dimmer', 'intensity'],
    ['Intensity Fine', 'other'],
    ['Pan/Tilt Speed', 'speed'],
    ['Strobe Speed', 'shutter'],
    ['Position Tilt Fine', 'tilt-fine'],
    ['Gobo Wheel', 'gobo'],
    ['Colour Macro', 'color-wheel'],
    ['Zoom', 'zoom'],
    ['Fokus', 'other'],
    ['Focus', 'focus'],
    ['Rouge', 'other'],
  ];
  for (const [name, role] of cases) assert.equal(roleFromName(name), role, name);
});

/** Sets the first target of the named control to `byte` and returns each fixture's new levels. */
function write(profiles, values, controlName, byte) {
  const { controls } = controlsFor(profiles, values);
  const control = controls.find((entry) => entry.name === controlName);
  return Object.fromEntries(writeControlValue(control, byte, writeFull));
}

test('a value written across fixtures keeps its meaning on each', () => {
  const normal = profile('normal', [ch('Intensity', 'intensity')]);
  const inverted = profile('inverted', [ch('Intensity', 'intensity', { inverted: true })]);
  const wide = profile('wide', [ch('Intensity', 'intensity', { fine: [1] }), ch('Intensity fine', 'other')]);
  const shutterA = profile('shutter-a', [SHUTTER_A]);
  const shutterB = profile('shutter-b', [SHUTTER_B]);
  const shutterC = profile('shutter-c', [
    ch('Shutter', 'shutter', {
      ranges: [
        { name: 'Off', min: 0, max: 127 },
        { name: 'On', min: 255, max: 255 },
      ],
    }),
  ]);
  const gobo = profile('gobo', [
    ch('Shutter', 'gobo', {
      ranges: [
        { name: 'Spiral', min: 0, max: 127 },
        { name: 'Stars', min: 128, max: 255 },
      ],
    }),
  ]);
  const plainShutter = profile('plain', [ch('Shutter', 'shutter')]);
  const cases = [
    {
      name: 'inverted and normal dimmers',
      profiles: [normal, inverted],
      control: 'Intensity',
      byte: 200,
      expected: { normal: [200], inverted: [55] },
    },
    {
      name: 'inverted first',
      profiles: [inverted, normal],
      control: 'Intensity',
      byte: 200,
      expected: { inverted: [200], normal: [55] },
    },
    {
      name: 'a 16-bit channel takes the coarse byte',
      profiles: [normal, wide],
      control: 'Intensity',
      byte: 128,
      expected: { normal: [128], wide: [128, 0] },
    },
    {
      name: 'a range carried to the matching range of another length',
      profiles: [shutterA, shutterB],
      control: 'Shutter',
      byte: 250,
      expected: { 'shutter-a': [250], 'shutter-b': [237] },
    },
    {
      name: 'closed and its synonym match, position kept',
      profiles: [shutterB, shutterA],
      control: 'Strobe',
      byte: 5,
      expected: { 'shutter-b': [5], 'shutter-a': [8] },
    },
    {
      name: 'a one-value range lands on the target range minimum',
      profiles: [shutterC, shutterA],
      control: 'Shutter',
      byte: 255,
      expected: { 'shutter-c': [255], 'shutter-a': [240] },
    },
    {
      name: 'no matching range on a gobo leaves it alone',
      profiles: [shutterA, gobo],
      control: 'Shutter',
      byte: 250,
      expected: { 'shutter-a': [250] },
    },
    {
      name: 'a target without ranges is scaled',
      profiles: [shutterA, plainShutter],
      control: 'Shutter',
      byte: 250,
      expected: { 'shutter-a': [250], plain: [250] },
    },
  ];
  for (const entry of cases)
    assert.deepEqual(write(entry.profiles, {}, entry.control, entry.byte), entry.expected, entry.name);
});

test('values are mixed only when carrying the first value over would change another fixture', () => {
  const normal = profile('normal', [ch('Intensity', 'intensity')]);
  const inverted = profile('inverted', [ch('Intensity', 'intensity', { inverted: true })]);
  const cases = [
    { values: { normal: [200], inverted: [55] }, mixed: false },
    { values: { normal: [200], inverted: [200] }, mixed: true },
    { values: { normal: [0], inverted: [255] }, mixed: false },
  ];
  for (const entry of cases) {
    const [control] = controlsFor([normal, inverted], entry.values).controls;
    assert.equal(control.mixed, entry.mixed, JSON.stringify(entry.values));
    assert.equal(control.value, entry.values.normal[0]);
  }
});

test('range options merge by normalised name and show how many fixtures have each', () => {
  const a = profile('shutter-a', [SHUTTER_A]);
  const b = profile('shutter-b', [SHUTTER_B]);
  const { controls } = controlsFor([a, b], { 'shutter-a': [245], 'shutter-b': [230] });
  const options = rangeOptions(controls[0]);
  assert.deepEqual(
    options.map((option) => [option.name, option.bindings.length, option.active]),
    [
      ['Closed', 2, false],
      ['Open', 2, true],
      ['Strobe', 1, false],
    ],
  );
  assert.deepEqual(Object.fromEntries(writeOption(options[0], null, writeFull)), {
    'shutter-a': [0],
    'shutter-b': [0],
  });
  const strobe = options[2];
  assert.equal(strobe.variable, true);
  assert.deepEqual(Object.fromEntries(writeOption(strobe, 0.5, writeFull)), { 'shutter-b': [105] });
});

test('colour tools read mixed colours and write one colour to every fixture in its own terms', () => {
  const rgb = profile('rgb', [ch('Red', 'red'), ch('Green', 'green'), ch('Blue', 'blue')]);
  const deep = profile('deep', [
    ch('Red', 'red', { fine: [3] }),
    ch('Green', 'green', { inverted: true }),
    ch('Blue', 'blue'),
    ch('Red fine', 'other'),
  ]);
  const { controls } = controlsFor([rgb, deep], { rgb: [255, 0, 0], deep: [0, 255, 255, 0] });
  const targets = colorTargets(controls);
  assert.deepEqual(currentColor(targets), { red: 255, green: 0, blue: 0, mixed: true });
  const written = Object.fromEntries(writeColor(targets, hsvToRgb(120, 1, 1), writeFull));
  assert.deepEqual(written, { rgb: [0, 255, 0], deep: [0, 0, 0, 0] });
  const { controls: after } = controlsFor([rgb, deep], written);
  assert.deepEqual(currentColor(colorTargets(after)), { red: 0, green: 255, blue: 0, mixed: false });
  const full = Object.fromEntries(writeColor(targets, { red: 255, green: 128, blue: 0 }, writeFull));
  assert.deepEqual(full.deep, [255, 127, 0, 255]);
  assert.deepEqual(hsvToRgb(0, 1, 1), { red: 255, green: 0, blue: 0 });
  assert.deepEqual(rgbToHsv(0, 0, 0, 200), { hue: 200, saturation: 0, value: 0 });
  assert.equal(Math.round(rgbToHsv(0, 0, 255).hue), 240);
});

test('dimming to black and back keeps the wheel on the remembered hue and saturation', () => {
  const memory = { hue: 200, saturation: 0.6 };
  const black = wheelPosition({ red: 0, green: 0, blue: 0 }, memory);
  assert.deepEqual(black, { hue: 200, saturation: 0.6, value: 0 });
  const back = hsvToRgb(black.hue, black.saturation, 1);
  const again = wheelPosition(back, memory);
  assert.equal(Math.round(again.hue), 200);
  assert.ok(Math.abs(again.saturation - 0.6) < 0.01);
  assert.deepEqual(wheelPosition({ red: 128, green: 128, blue: 128 }, memory), {
    hue: 200,
    saturation: 0,
    value: 128 / 255,
  });
});

test('recent colours: newest first, upper case, no duplicates, no presets, at most eight', () => {
  const presets = ['#FFFFFF', '#ff0000'];
  const cases = [
    { recent: [], add: '#12ab34', expected: ['#12AB34'] },
    { recent: ['#12AB34'], add: '#12ab34', expected: ['#12AB34'] },
    { recent: ['#000001', '#12AB34'], add: '#12AB34', expected: ['#12AB34', '#000001'] },
    { recent: [], add: '#FF0000', expected: [] },
    {
      recent: ['#000001', '#000002', '#000003', '#000004', '#000005', '#000006', '#000007', '#000008'],
      add: '#000009',
      expected: ['#000009', '#000001', '#000002', '#000003', '#000004', '#000005', '#000006', '#000007'],
    },
  ];
  for (const entry of cases)
    assert.deepEqual(addRecentColor(entry.recent, entry.add, presets), entry.expected, entry.add);
});

test('the scene record holds the first cue, optional fields only when set, and the sequence in cue modes', () => {
  const show = sampleShow();
  const source = { show, revision: 1 };
  const draft = draftFromScene(source, show.scenes[1], ['wash-l']);
  assert.deepEqual(sceneRecord(draft), show.scenes[1]);

  draft.mode = 'loop';
  draft.hold = 3;
  draft.cues.push({
    fade: 1,
    hold: 4,
    values: {},
    channelTransitions: { 'key-l': { 0: 'snap' } },
    pixels: {},
    pixelEffects: [],
    released: ['house'],
  });
  const record = sceneRecord(draft);
  assert.deepEqual(record.sequence, {
    mode: 'loop',
    firstHold: 3,
    steps: [
      { fade: 1, values: {}, channelTransitions: { 'key-l': { 0: 'snap' } }, released: ['house'], hold: 4 },
    ],
  });
  assert.equal(Object.hasOwn(record, 'released'), false);
  assert.doesNotThrow(() => validateScene(show, record));

  selectCue(draft, 1);
  assert.equal(draft.hold, 4);
  assert.deepEqual(sceneRecord(draft).sequence.firstHold, 3);

  const fresh = newDraft(source, []);
  assert.equal(fresh.name, 'Scene 9');
  assert.deepEqual(fresh.selectedIds, ['wash-l']);
  fresh.name = '  ';
  assert.throws(() => sceneRecord(fresh), { message: NAME_REQUIRED });
  fresh.name = ' Evening ';
  fresh.fade = Number.NaN; // an emptied number field
  assert.equal(sceneRecord(fresh).name, 'Evening');
  assert.ok(Number.isNaN(sceneRecord(fresh).fade));
});

test('a copy name fits the 64-character scene name rule', () => {
  const show = sampleShow();
  const cases = [
    ['Worship', 'Worship copy'],
    ['  Worship  ', 'Worship copy'],
    ['   ', 'Scene copy'],
    ['x'.repeat(64), `${'x'.repeat(58)} copy`],
    ['y'.repeat(60), `${'y'.repeat(58)} copy`],
  ];
  for (const [name, expected] of cases) {
    const copy = copyName(name);
    assert.equal(copy, expected, name);
    assert.doesNotThrow(() => validateScene(show, { ...show.scenes[0], name: copy }), name);
  }
});

test('a drag is one undo entry until it pauses for more than 900 ms; forty entries at most', () => {
  clearUndo();
  const draft = newDraft({ show: sampleShow(), revision: 1 }, []);
  const steps = [
    [0, 'value:a'],
    [400, 'value:a'],
    [1200, 'value:a'],
    [2000, 'value:a'], // one drag of two seconds
    [3000, 'value:a'], // after a 1000 ms pause
    [3100, 'value:b'], // another control
    [3150, null],
    [3160, null], // edits outside any drag
  ];
  for (const [at, group] of steps) recordEdit(draft, group, at);
  assert.equal(undoEntryCount(draft.id), 5);
  draft.name = 'Changed';
  assert.equal(undoLast(draft), true);
  assert.equal(draft.name, 'Scene 9');
  for (let k = 0; k < 50; k += 1) recordEdit(draft, null, 10_000 + k);
  assert.equal(undoEntryCount(draft.id), UNDO_LIMIT);
});
