// What the browser's engine does beyond the shared playback tables: it keeps no timer of its own and
// asks its owner for one at each cue change, and it stays free of the page and the network so that
// previews and conversions can run it anywhere.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { PlaybackEngine } from '../../web/engine/playback_engine.js';
import { demoShow } from '../../web/engine/demo_show.js';

const engineDir = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'web', 'engine');

test('web/engine modules keep no timers and touch neither the page nor the network', () => {
  for (const name of fs.readdirSync(engineDir).filter((file) => file.endsWith('.js'))) {
    const code = fs
      .readFileSync(path.join(engineDir, name), 'utf8')
      .replace(/\/\/.*$|\/\*[\s\S]*?\*\//gm, '');
    for (const global of [
      'setTimeout',
      'setInterval',
      'requestAnimationFrame',
      'document',
      'window',
      'fetch',
      'localStorage',
    ]) {
      assert.doesNotMatch(code, new RegExp(`(?<![.\\w'"])${global}\\b`), `${name} uses ${global}`);
    }
    for (const [, specifier] of code.matchAll(/from\s+['"]([^'"]+)['"]/g)) {
      assert.match(specifier, /^\.\.?\/(?:model\/)?[a-z_]+\.js$/, `${name} imports ${specifier}`);
    }
  }
});

// Worship's sequence: cue durations 2500, 2600 and 2500 ms, played once.
test("the cue timer is the owner's: armed at each cue change, set again when it fires early, cancelled when the run stops", () => {
  let clock = 1000;
  const requests = [];
  let changes = 0;
  const engine = new PlaybackEngine(demoShow(), {
    now: () => clock,
    setCueTimer: (delay) => requests.push(delay),
    onCueChange: () => (changes += 1),
  });
  const steps = [
    {
      name: 'firing arms the timer for the first cue',
      run: () => engine.fire('worship'),
      requests: [2500],
      cue: 1,
    },
    {
      name: 'a timer that fires early is set again for the rest',
      at: 3000,
      run: () => engine.runCueTimer(),
      requests: [500],
      cue: 1,
    },
    {
      name: 'on time, the next cue plays and the timer is set for it',
      at: 3500,
      run: () => engine.runCueTimer(),
      requests: [2600],
      cue: 2,
    },
    {
      name: 'a late timer plays the cue as scheduled and counts from there',
      at: 6200,
      run: () => engine.runCueTimer(),
      requests: [2400],
      cue: 3,
    },
    {
      name: 'the end of the last cue completes the run and asks for no further timer',
      at: 8600,
      run: () => engine.runCueTimer(),
      requests: [],
      cue: 3,
      complete: true,
    },
  ];
  for (const step of steps) {
    requests.length = 0;
    clock = step.at ?? clock;
    step.run();
    assert.deepEqual(requests, step.requests, step.name);
    const snapshot = engine.snapshot();
    assert.equal(snapshot.cue.number, step.cue, step.name);
    assert.equal(snapshot.cue.complete, step.complete === true, step.name);
  }
  assert.equal(changes, 3);
  // The late cue started at its scheduled time, so its fade is already part done.
  assert.equal(engine.lastCueAt, 6100);
  // Firing another scene while a timer is pending cancels it.
  engine.fire('worship');
  requests.length = 0;
  engine.fire('message');
  assert.deepEqual(requests, [null]);
});

test("without an owner's timer, sampling and the snapshot advance the sequence", () => {
  let clock = 0;
  const engine = new PlaybackEngine(demoShow(), { now: () => clock });
  engine.fire('walk-out');
  clock = 2300; // walk-out's own cue lasts 1.5 + 0.8 s
  assert.deepEqual(engine.snapshot().cue, { number: 2, count: 2, mode: 'once', complete: false });
  // Halfway through the 2.5 s step the house lights are halfway from 201 to 255.
  assert.deepEqual(engine.valuesAt(3550).get('house'), [228]);
  assert.deepEqual(engine.valuesAt(4800).get('house'), [255]);
  assert.equal(engine.snapshot().cue.complete, true);
});
