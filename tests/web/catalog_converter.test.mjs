// The fixture catalog converter: a small data set made for these tests (tests/web/catalog_data/)
// shows each mapping and the report, and one run over the whole vendored Open Fixture Library
// checks the share that converts and that every made profile passes the profile rules.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildCatalog } from '../../tools/catalog/build_catalog.mjs';
import { reportText } from '../../tools/catalog/catalog_report.mjs';
import { inferBeam } from '../../web/model/catalog_beams.js';
import { profileGroups } from '../../web/model/catalog_groups.js';
import { catalogFromIndex } from '../../web/model/catalog_index.js';
import { catalogProfile, catalogProfiles } from '../../web/model/catalog_profiles.js';
import { searchGroups } from '../../web/model/catalog_search.js';
import { validateProfile } from '../../web/model/profiles.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.join(here, '..', '..');
const smallSet = path.join(here, 'catalog_data');
const vendored = path.join(root, 'third_party', 'open-fixture-library');
const converter = path.join(root, 'tools', 'catalog', 'build_catalog.mjs');

function temporaryFolder(t) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'pellora-catalog-'));
  t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
  return folder;
}

/** The written catalog: its index, its shards by name and its beam table. */
function readCatalog(folder) {
  const read = (name) => JSON.parse(fs.readFileSync(path.join(folder, name), 'utf8'));
  const index = read('index.json');
  const shards = new Map(
    [...new Set(index.fixtures.map((entry) => entry.part))].map((part) => [part, read(`${part}.json`)]),
  );
  return {
    index,
    shards,
    angles: read('beam-angles.json').angles,
    files: fs.readdirSync(folder).sort(),
    read,
  };
}

function profilesOf(catalog, key) {
  const entry = catalog.index.fixtures.find((candidate) => candidate.key === key);
  assert.ok(entry, `${key} is in the catalog`);
  return catalogProfiles(entry, catalog.shards.get(entry.part)[key]);
}

const channelNames = (profile) => profile.channels.map((channel) => channel.name);

test('the small data set: fixtures, modes, redirects and the report', async (t) => {
  const out = path.join(temporaryFolder(t), 'catalog');
  const report = buildCatalog({ source: smallSet, out, minShare: 0 });
  const catalog = readCatalog(out);

  await t.test('the files and their names follow the data set revision', () => {
    assert.equal(catalog.index.version, '0123456789abcdef0123456789abcdef01234567');
    assert.deepEqual(catalog.files, ['beam-angles.json', 'index.json', 'license.txt', 'ofl-01234567-1.json']);
    assert.match(catalog.read('beam-angles.json').version, /^0123456789abcdef/);
    const license = fs.readFileSync(path.join(out, 'license.txt'), 'utf8');
    assert.match(license, /Open Fixture Library/);
    assert.match(license, /MIT License\n\nCopyright \(c\) the test data set/);
  });

  await t.test('the report names what was left out and why', () => {
    assert.equal(report.definitions, 7);
    assert.equal(report.converted, 5);
    assert.equal(report.modes, 9);
    assert.equal(report.profilesChecked, 9);
    assert.deepEqual(report.leftOut, [
      { key: 'acme/broken', reason: 'mode "Only" names the unknown channel "Nowhere"' },
      { key: 'acme/huge-matrix', reason: 'mode "Every pixel" has 513 channels, more than 512' },
    ]);
    assert.deepEqual(report.leftOutModes, [
      { key: 'acme/half', mode: 'Bad', reason: 'mode "Bad" names the unknown channel "Heater"' },
    ]);
    assert.deepEqual(report.unmatchedRedirects, [
      { key: 'other-brand/gone', reason: 'points to acme/broken, which is not in the catalog' },
    ]);
    const text = reportText(report);
    assert.match(
      text,
      /^Fixture catalog from Open Fixture Library 01234567: 5 of 7 fixtures converted \(71\.4%\), 9 modes, 9 profiles checked/,
    );
    assert.match(text, /\n {4}acme\/broken: mode "Only" names the unknown channel "Nowhere"/);
    // A fixture that is left out has no entry at all, and one with a bad mode keeps its good ones.
    assert.equal(
      catalog.index.fixtures.some((entry) => entry.key === 'acme/broken'),
      false,
    );
    assert.deepEqual(
      catalog.index.fixtures.find((entry) => entry.key === 'acme/half').modes.map((mode) => mode.mode),
      ['Good'],
    );
  });

  await t.test('a zoom mover: modes in order, fine pan and tilt, a shutter that rests open', () => {
    const entry = catalog.index.fixtures.find((candidate) => candidate.key === 'acme/zoom-spot');
    assert.deepEqual(
      { ...entry, modes: entry.modes.map(({ mode, slots, short }) => ({ mode, slots, short })) },
      {
        key: 'acme/zoom-spot',
        manufacturer: 'Acme',
        name: 'Zoom Spot',
        type: 'mover',
        revision: '2021-02-03',
        modes: [
          { mode: '6-channel', slots: 6, short: '6ch' },
          { mode: '8-channel', slots: 8, short: '8ch' },
        ],
        part: 'ofl-01234567-1',
      },
    );
    for (const mode of entry.modes) assert.match(mode.id, /^ofl-[0-9a-f]{24}$/);
    const [basic, fine] = profilesOf(catalog, 'acme/zoom-spot');
    assert.deepEqual(basic.source, { kind: 'ofl', key: 'acme/zoom-spot', revision: '2021-02-03' });
    assert.deepEqual(channelNames(fine), [
      'Pan',
      'Pan fine',
      'Tilt',
      'Tilt fine',
      'Dimmer',
      'Shutter',
      'Gobo Wheel',
      'Zoom',
    ]);
    assert.deepEqual(
      fine.channels.map((channel) => channel.role),
      ['pan', 'pan-fine', 'tilt', 'tilt-fine', 'intensity', 'shutter', 'gobo', 'zoom'],
    );
    // Pan rests at 32768 of 16 bits; the 8-bit tilt's 128 becomes 128 × 256 once it has a fine byte.
    assert.deepEqual(
      fine.channels.slice(0, 4).map((channel) => [channel.default, channel.fine]),
      [
        [128, [1]],
        [0, undefined],
        [128, [3]],
        [0, undefined],
      ],
    );
    assert.deepEqual(
      basic.channels.slice(0, 2).map((channel) => [channel.default, channel.fine]),
      [
        [128, undefined],
        [128, undefined],
      ],
    );
    const shutter = fine.channels[5];
    assert.deepEqual([shutter.default, shutter.blackout, shutter.snap], [10, 0, true]);
    assert.deepEqual(shutter.ranges, [
      { name: 'Closed', min: 0, max: 9 },
      { name: 'Open', min: 10, max: 19 },
      { name: 'Strobe 1Hz–20Hz', min: 20, max: 255 },
    ]);
    // Slot names come from the wheel; a proportional rotation is left to read as variable.
    assert.deepEqual(
      fine.channels[6].ranges.map((range) => [range.name, range.kind]),
      [
        ['Open', undefined],
        ['Stars', 'state'],
        ['Gobo 2', 'state'],
        ['Wheel rotation slow CW–fast CW', undefined],
      ],
    );
    assert.deepEqual(inferBeam(fine, catalog.angles), { type: 'variable', min: 10, max: 40 });
  });

  await t.test(
    'a 16-bit dimmer: values carried to each mode, an inverted dimmer, a mode-specific beam',
    () => {
      const [coarse, full] = profilesOf(catalog, 'acme/dimmer-16');
      assert.deepEqual(coarse.channels, [
        {
          name: 'Dimmer',
          role: 'intensity',
          default: 128,
          snap: false,
          inverted: true,
          ranges: [
            { name: 'Intensity bright–off', min: 0, max: 131 },
            { name: 'Intensity off (Lamp off)', min: 132, max: 255, kind: 'state' },
          ],
        },
      ]);
      assert.deepEqual(
        full.channels[0].ranges.map((range) => [range.min, range.max]),
        [
          [0, 33791],
          [33792, 65535],
        ],
      );
      assert.deepEqual(
        full.channels.map((channel) => [channel.name, channel.default, channel.fine]),
        [
          ['Dimmer', 128, [1]],
          ['Dimmer fine', 0, undefined],
        ],
      );
      assert.deepEqual(catalog.angles['acme/dimmer-16'], 25);
      assert.deepEqual(catalog.angles['acme/dimmer-16:16bit'], 19);
      assert.deepEqual(inferBeam(coarse, catalog.angles), { type: 'fixed', angle: 25 });
      assert.deepEqual(inferBeam(full, catalog.angles), { type: 'fixed', angle: 19 });
    },
  );

  await t.test('a switching channel: variants follow the master, aliases come from redirects', () => {
    const [par] = profilesOf(catalog, 'acme/switch-par');
    const entry = catalog.index.fixtures.find((candidate) => candidate.key === 'acme/switch-par');
    assert.deepEqual(entry.aliases, ['Old PAR', 'OtherBrand Party PAR']);
    assert.deepEqual(par.channels[2], {
      name: 'Speed / Sensitivity',
      role: 'unused',
      default: 0,
      snap: false,
      switch: {
        master: 1,
        variants: [
          { min: 0, max: 199, channel: { name: 'Program Speed', role: 'speed', default: 0, snap: false } },
          {
            min: 200,
            max: 255,
            channel: { name: 'Mic Sensitivity', role: 'other', default: 0, snap: false },
          },
        ],
      },
    });
    assert.deepEqual(
      par.channels[1].ranges.map((range) => range.name),
      ['No function', 'Rainbow', 'Sound'],
    );
  });

  await t.test('a pixel bar: template channels repeated per pixel, per colour and per group', () => {
    const [perPixel, perColour, groups] = profilesOf(catalog, 'acme/pixel-bar');
    assert.deepEqual(channelNames(perPixel), [
      'Master',
      'Red 1',
      'Green 1',
      'Red 2',
      'Green 2',
      'Red 3',
      'Green 3',
    ]);
    assert.deepEqual(channelNames(perColour), [
      'Red 1',
      'Red 2',
      'Red 3',
      'Green 1',
      'Green 2',
      'Green 3',
      'Unused',
    ]);
    assert.equal(perColour.channels[6].role, 'unused');
    assert.deepEqual(channelNames(groups), ['Red Left', 'Red Rest']);
  });

  await t.test('the same data gives the same files', () => {
    const again = path.join(path.dirname(out), 'again');
    buildCatalog({ source: smallSet, out: again, minShare: 0 });
    for (const name of catalog.files) {
      assert.equal(
        fs.readFileSync(path.join(again, name), 'utf8'),
        fs.readFileSync(path.join(out, name), 'utf8'),
        name,
      );
    }
  });
});

test('the build refuses a catalog that converts too little, and keeps the last one', (t) => {
  const out = path.join(temporaryFolder(t), 'catalog');
  buildCatalog({ source: smallSet, out, minShare: 0 });
  assert.throws(
    () => buildCatalog({ source: smallSet, out }),
    /only 5 of 7 fixtures converted, fewer than 95%/,
  );
  assert.ok(fs.existsSync(path.join(out, 'index.json')));
});

test('the whole vendored data set', (t) => {
  const folder = temporaryFolder(t);
  const out = path.join(folder, 'catalog');
  const run = () =>
    execFileSync(process.execPath, [converter, '--out', out, '--stamp', path.join(folder, 'stamp.json')], {
      encoding: 'utf8',
    });
  const printed = run();
  const catalog = readCatalog(out);
  const revision = fs.readFileSync(path.join(vendored, 'COMMIT'), 'utf8').split('\n')[0];

  // The build prints the report, and at least 95% of the fixtures convert.
  const [, converted, definitions] = /: (\d+) of (\d+) fixtures converted/.exec(printed).map(Number);
  assert.ok(converted >= 0.95 * definitions, printed);
  assert.equal(catalog.index.fixtures.length, converted);
  assert.equal(catalog.index.version, revision);
  // Nothing changed: the second build skips the work.
  assert.match(run(), /^Fixture catalog up to date/);

  // Every personality, made as the interface makes it, passes the profile rules; ids are unique.
  const ids = new Set();
  for (const entry of catalog.index.fixtures) {
    assert.match(entry.part, new RegExp(`^ofl-${revision.slice(0, 8)}-\\d+$`));
    const part = catalog.shards.get(entry.part)[entry.key];
    assert.equal(part.keys.length, entry.modes.length);
    entry.modes.forEach((mode, i) => {
      const profile = catalogProfile(entry, part, i);
      assert.equal(validateProfile(profile), profile);
      assert.equal(profile.channels.length, mode.slots);
      assert.ok(!ids.has(mode.id), mode.id);
      ids.add(mode.id);
    });
  }

  // Rows of the beam table that tell zoom ranges, fixed beams and mode-specific entries apart.
  assert.deepEqual(catalog.angles['adb/europe-105:DN 105 1000W'], [9, 20]);
  assert.deepEqual(catalog.angles['dts/scena-led-150'], [8.2, 70]);
  assert.deepEqual(catalog.angles['dts/scena-led-150:2-channel (Fresnel lens)'], [12.8, 62]);
  assert.equal(catalog.angles['american-dj/starburst'], 1);
  assert.deepEqual(catalog.angles['glp/jdc1'], [86, 148]);
  assert.deepEqual(catalog.angles['hive/bee-50-c'], [13, 180]);

  // "europe 105" finds the model by its exact name; each of its personalities is one channel.
  const groups = profileGroups([], catalogFromIndex(catalog.index).fixtures);
  const [first] = searchGroups(groups, 'europe 105');
  assert.equal(first.exact, true);
  assert.equal(first.group.entry.key, 'adb/europe-105');
  assert.ok(
    first.group.personalities.length > 1 &&
      first.group.personalities.every((personality) => personality.slots === 1),
  );
});
