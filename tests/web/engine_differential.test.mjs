// A seeded round of the engine's differential check: generated action scripts at random clock times
// against the sample and demonstration shows, every frame byte and snapshot compared between the
// console's engine and the browser's. Longer rounds: node tests/tools/engine_differential.mjs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { engineBinary, runEngineDifferential } from '../tools/engine_differential.mjs';

const ROUND = 10000;
const SEED = 20261215;

test(
  `the console's and the browser's engines agree on ${ROUND} generated scripts`,
  { timeout: 900000 },
  async () => {
    assert.ok(fs.existsSync(engineBinary), `${engineBinary} is missing: build first (scripts/build.sh)`);
    const result = await runEngineDifferential({ count: ROUND, seed: SEED });
    assert.equal(result.disagreement, undefined, result.disagreement);
    assert.equal(result.scripts, ROUND);
  },
);
