// The catalog loader: one read per file however many ask at once, failures forgotten so that the
// next request tries again, and one sentence for every failure.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createCatalogLoader } from '../../web/model/catalog_loader.js';

const FAILURE = { message: 'The fixture catalog could not be loaded.' };
const VERSION = '9322c2d2108913eb6740c8b93f080c311ca41702';

const entry = (key, part) => ({
  key,
  manufacturer: 'ADB',
  name: key,
  type: 'dimmer',
  revision: '2020-01-01',
  part,
  modes: [{ id: `ofl-${'0'.repeat(23)}1`, mode: '1 ch', slots: 1 }],
});

/** A reader over a table of files whose answers the test releases one by one. */
function files(table) {
  const reads = [];
  const readJson = (path) =>
    new Promise((resolve, reject) => {
      reads.push({
        path,
        answer: () =>
          table[path] instanceof Error ? reject(table[path]) : resolve(structuredClone(table[path])),
      });
    });
  const answerAll = () => {
    for (const read of reads.splice(0)) read.answer();
  };
  return { readJson, reads, answerAll, paths: () => reads.map((read) => read.path) };
}

test('requests made while the index loads share one read, and later ones reuse it', async () => {
  const reader = files({
    'catalog/index.json': { version: VERSION, fixtures: [entry('adb/europe-105', 'ofl-9322c2d2-1')] },
  });
  const loader = createCatalogLoader(reader.readJson);
  const first = loader.index();
  const second = loader.index();
  await Promise.resolve();
  assert.deepEqual(reader.paths(), ['catalog/index.json']);
  reader.answerAll();
  const [a, b] = await Promise.all([first, second]);
  assert.equal(a, b);
  // The built-in manufacturer models joined the catalog's one.
  assert.deepEqual(
    a.fixtures.map((fixture) => fixture.key),
    ['adb/europe-105', 'elation/seven-par-7ip', 'elation/seven-par-19ip'],
  );
  assert.equal(await loader.index(), a);
  assert.equal(reader.reads.length, 0);
});

test('a failed read is forgotten: the next request reads again', async () => {
  const table = { 'catalog/index.json': new Error('503') };
  const reader = files(table);
  const loader = createCatalogLoader(reader.readJson);
  const failed = loader.index();
  await Promise.resolve();
  reader.answerAll();
  await assert.rejects(failed, FAILURE);
  table['catalog/index.json'] = { version: VERSION, fixtures: [] };
  const retried = loader.index();
  await Promise.resolve();
  assert.deepEqual(reader.paths(), ['catalog/index.json']);
  reader.answerAll();
  assert.equal((await retried).version, VERSION);
});

test('a file that is not what it should be fails like a failed read', async () => {
  const reader = files({
    'catalog/index.json': { fixtures: 'none' },
    'catalog/beam-angles.json': { version: VERSION },
    'catalog/ofl-9322c2d2-2.json': {},
  });
  const loader = createCatalogLoader(reader.readJson);
  const pending = [
    loader.index(),
    loader.beamAngles(),
    loader.part(entry('adb/europe-105', 'ofl-9322c2d2-2')),
  ];
  await new Promise((resolve) => setImmediate(resolve));
  reader.answerAll();
  for (const result of pending) await assert.rejects(result, FAILURE);
});

test('a shard is read once for all the models it holds', async () => {
  const reader = files({
    'catalog/ofl-9322c2d2-1.json': {
      'adb/europe-105': { channels: [1], keys: [[0]] },
      'adb/warp-m': { channels: [2], keys: [[0]] },
    },
  });
  const loader = createCatalogLoader(reader.readJson);
  const europe = loader.part(entry('adb/europe-105', 'ofl-9322c2d2-1'));
  const warp = loader.part(entry('adb/warp-m', 'ofl-9322c2d2-1'));
  await new Promise((resolve) => setImmediate(resolve));
  assert.deepEqual(reader.paths(), ['catalog/ofl-9322c2d2-1.json']);
  reader.answerAll();
  assert.deepEqual((await europe).channels, [1]);
  assert.deepEqual((await warp).channels, [2]);
  await assert.rejects(loader.part(entry('adb/other', 'ofl-9322c2d2-1')), FAILURE);
});
