// The browser's show rules on shows of growing size, up to the largest the limits allow (the same
// shapes as bench/show_validate.cpp: 512 fixtures of 16 channels, 100 scenes with levels and
// transitions for every fixture, pixel controllers, routes and triggers). The interface checks the
// whole show before every save and runs each edit on a copy, so these are the waits a user sees.
// Run: node bench/show_rules.mjs
import { validateShow } from '../web/model/show_document.js';
import { addFixtures } from '../web/model/patch.js';
import { replaceProfile } from '../web/model/profile_edits.js';

const CHANNELS = 16;

function profile(p) {
  const channels = Array.from({ length: CHANNELS }, (_, k) => {
    const channel = {
      name: `Channel ${k + 1}`,
      role: k === 0 ? 'intensity' : k === 5 ? 'shutter' : 'other',
      default: 0,
    };
    if (k === 1) channel.fine = [2];
    if (k === 5)
      channel.ranges = Array.from({ length: 8 }, (_, r) => ({
        name: `Option ${r}`,
        min: r * 32,
        max: r * 32 + 31,
      }));
    return channel;
  });
  return {
    id: `profile-${p}`,
    name: `Profile ${p}`,
    mode: `${CHANNELS} ch`,
    manufacturer: 'Acme',
    type: 'wash',
    channels,
  };
}

function showOf(fixtures) {
  const universes = Math.max(1, Math.floor(fixtures / 16));
  const profiles = Math.max(1, Math.floor((fixtures * 100) / 512));
  const scenes = Math.max(1, Math.floor((fixtures * 100) / 512));
  const controllers = Math.max(1, Math.floor((fixtures * 16) / 512));
  const ids = Array.from({ length: fixtures }, (_, f) => `fixture-${f}`);
  const layout = [];
  for (let f = 0; f + 1 < fixtures; f += 8)
    layout.push({ id: `group-${f}`, name: 'Group', members: ids.slice(f, f + 8) });
  return {
    version: 1,
    name: 'Benchmark',
    universes: Array.from({ length: universes }, (_, u) => ({ id: u + 1, name: `U${u + 1}` })),
    profiles: Array.from({ length: profiles }, (_, p) => profile(p)),
    fixtures: ids.map((id, f) => ({
      id,
      name: `Fixture ${f}`,
      profileId: `profile-${f % profiles}`,
      universe: Math.floor(f / 32) + 1,
      address: (f % 32) * CHANNELS + 1,
    })),
    fixtureLayout: layout,
    pixelControllers: Array.from({ length: controllers }, (_, c) => ({
      id: `pixel-${c}`,
      name: 'Rail',
      host: `10.0.3.${c + 1}`,
      format: 'RGB',
      count: 4096,
    })),
    scenes: Array.from({ length: scenes }, (_, s) => ({
      id: `scene-${s}`,
      name: `Scene ${s}`,
      color: 'violet',
      fade: 2,
      values: Object.fromEntries(
        ids.map((id, f) => [id, Array.from({ length: CHANNELS }, (_, k) => (s * 7 + f + k) % 256)]),
      ),
      channelTransitions: Object.fromEntries(ids.map((id) => [id, { 0: 'snap', 5: 'fade' }])),
    })),
    outputs: Array.from({ length: universes }, (_, u) => ({
      universe: u + 1,
      host: '10.0.0.9',
      portAddress: u + 1,
    })),
    triggers: Array.from({ length: scenes }, (_, t) => ({ key: `button-${t}`, sceneId: `scene-${t}` })),
  };
}

/** Median milliseconds of `run` over enough repetitions to fill about half a second. */
function time(run) {
  run();
  const samples = [];
  const until = performance.now() + 500;
  while (samples.length < 5 || (performance.now() < until && samples.length < 200)) {
    const start = performance.now();
    run();
    samples.push(performance.now() - start);
  }
  samples.sort((a, b) => a - b);
  return samples[Math.floor(samples.length / 2)];
}

console.log('fixtures   KiB   levels    validateShow ms   levels/s     addFixtures ms   replaceProfile ms');
for (const fixtures of [32, 64, 128, 256, 512]) {
  const show = showOf(fixtures);
  const text = JSON.stringify(show);
  const levels = show.scenes.length * fixtures * CHANNELS;
  const validate = time(() => validateShow(show));
  // Each edit copies the show, as the interface's working copy does; the next save validates it.
  const smaller = { ...show, fixtures: show.fixtures.slice(0, -1) };
  const add = time(() =>
    addFixtures(
      smaller,
      { profile: show.profiles[0], universe: show.universes.at(-1).id, quantity: 1, baseName: 'New' },
      () => 'fixture-new',
    ),
  );
  const replacement = { ...show.profiles[0], name: 'Renamed' };
  const replace = time(() => replaceProfile(show, 'profile-0', replacement));
  console.log(
    `${String(fixtures).padStart(8)} ${String(Math.round(text.length / 1024)).padStart(5)} ${String(levels).padStart(8)}` +
      ` ${validate.toFixed(2).padStart(17)} ${Math.round(levels / (validate / 1000))
        .toLocaleString('en')
        .padStart(11)}` +
      ` ${add.toFixed(2).padStart(16)} ${replace.toFixed(2).padStart(19)}`,
  );
}
