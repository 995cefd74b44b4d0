// A seeded round of the differential check: generated shows, damaged at random, through validateShow
// and the show edits on both sides, whose answers must be the same text. The long round is
// `npm run differential`.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { defaultBinary, runDifferential } from '../tools/differential.mjs';

const ROUND = 100000;
const SEED = 20261215;

test(`the console and the browser agree on ${ROUND} generated calls`, { timeout: 600000 }, async () => {
  assert.ok(fs.existsSync(defaultBinary), `${defaultBinary} is missing: build first (scripts/build.sh)`);
  const result = await runDifferential({ count: ROUND, seed: SEED });
  assert.equal(result.disagreement, undefined, result.disagreement);
  assert.equal(result.calls, ROUND);
  assert.ok(
    result.byFunction.validateShow > 0 &&
      result.byFunction.replaceProfile > 0 &&
      result.byFunction.addFixtures > 0,
  );
});
