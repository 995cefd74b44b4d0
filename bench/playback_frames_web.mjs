// The browser's playback engine building output frames, next to the console's engine for the same
// shows: the demonstration show of the offline preview (worship's cue sequence mid-fade, master 50)
// and the largest rig a show may hold (the rig of worst_show.hpp: 32 universes of 32-channel fixtures
// in a 60-second fade, 16 pixel controllers under 32 effects, cross-fading). Prints figures; never
// passes or fails on speed. Run: node bench/playback_frames_web.mjs (after scripts/build.sh for the
// console's figures).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { fileURLToPath } from 'node:url';
import { PlaybackEngine } from '../web/engine/playback_engine.js';
import { demoShow } from '../web/engine/demo_show.js';
import { newPixelEffect, pixelDirections, pixelEffectTypes } from '../web/model/pixel_effects.js';
import { emptyShow, validateShow } from '../web/model/show_document.js';

const root = path.join(path.dirname(fileURLToPath(import.meta.url)), '..');
const buildDir = path.join(root, process.env.PELLORA_BUILD_DIR ?? 'build', 'bench');

// ---- The largest rig, as worst_show.hpp builds it -------------------------------------------------

const UNIVERSES = 32;
const CHANNELS = 32;
const FIXTURES_PER_UNIVERSE = 512 / CHANNELS;
const CONTROLLERS = 16;
const PIXELS = 4096;
const STRIPS = 512;
const EFFECTS = 32;
const FADE_SECONDS = 60;

const channel = (name, role, level = 0) => ({ name, role, default: level });

function switched(name, low, high) {
  return {
    ...channel(name, 'unused'),
    switch: {
      master: 16,
      variants: [
        { min: 0, max: 127, channel: channel('Low', low) },
        { min: 128, max: 255, channel: channel('High', high) },
      ],
    },
  };
}

function profile(id, intensity) {
  const channels = [
    { ...channel('Dimmer', intensity ? 'intensity' : 'other'), fine: [1] },
    channel('Dimmer fine', 'other'),
    { ...channel('Pan', 'pan', 128), fine: [3] },
    channel('Pan fine', 'pan-fine'),
    { ...channel('Tilt', 'tilt', 128), fine: [5] },
    channel('Tilt fine', 'tilt-fine'),
    ...['red', 'green', 'blue', 'white', 'amber', 'lime', 'uv'].map((color) => channel(color, color)),
    { ...channel('Shutter', 'shutter', 255), blackout: 0 },
    channel('Gobo', 'gobo'),
    channel('Color wheel', 'color-wheel'),
    channel('Mode', 'other'),
    switched('Function', 'speed', 'zoom'),
    switched('Effect', 'focus', 'gobo'),
    { ...channel('Zoom', 'zoom'), fine: [20] },
    channel('Zoom fine', 'other'),
    channel('Focus', 'focus'),
    channel('Speed', 'speed'),
    channel('Relay', 'relay'),
    { ...channel('Iris', intensity ? 'intensity' : 'zoom', 255), inverted: true },
  ];
  while (channels.length < CHANNELS) channels.push(channel(`Aux ${channels.length}`, 'zoom'));
  return { id, name: `Worst ${id}`, mode: '32 ch', manufacturer: 'Bench', type: 'mover', channels };
}

function levels(seed) {
  return Array.from({ length: CHANNELS }, (_, k) => {
    if (k === 16) return seed % 2 ? 200 : 40; // the mode crosses its variant boundary between scenes
    if (k === 23) return seed % 2 ? 255 : 0; // relay levels are on or off
    return (seed * 37 + k * 101) % 256;
  });
}

export function worstShow() {
  const show = emptyShow();
  show.universes = Array.from({ length: UNIVERSES }, (_, i) => ({ id: i + 1, name: `U${i + 1}` }));
  show.profiles = [profile('bright', true), profile('colour', false)];
  const from = {};
  const to = {};
  const transitions = {};
  show.fixtures = [];
  for (let u = 1; u <= UNIVERSES; ++u) {
    for (let f = 0; f < FIXTURES_PER_UNIVERSE; ++f) {
      const n = (u - 1) * FIXTURES_PER_UNIVERSE + f;
      const id = `fixture-${n}`;
      show.fixtures.push({
        id,
        name: `Fixture ${n + 1}`,
        profileId: n % 2 ? 'colour' : 'bright',
        universe: u,
        address: f * CHANNELS + 1,
      });
      from[id] = levels(2 * n);
      to[id] = levels(2 * n + 1);
      transitions[id] = { 13: 'fade', 14: 'fade', 15: 'fade' };
    }
  }
  const pixelLevels = {};
  show.pixelControllers = [];
  for (let c = 0; c < CONTROLLERS; ++c) {
    const id = `pixel-${c}`;
    show.pixelControllers.push({
      id,
      name: `Controller ${c + 1}`,
      host: `10.0.2.${c + 1}`,
      format: 'RGBW',
      count: PIXELS,
    });
    const ranges = [];
    for (let first = 1; first <= PIXELS; first += 64)
      ranges.push({ start: first, end: first + 31, color: 'ff200010' });
    pixelLevels[id] = ranges;
  }
  const perController = STRIPS / CONTROLLERS;
  const pixelsPerStrip = PIXELS / perController;
  const strips = [];
  for (let s = 0; s < STRIPS; ++s) {
    const first = (s % perController) * pixelsPerStrip + 1;
    const x = 5 + (s % 23) * 4;
    const y = 5 + (s % 19) * 5;
    strips.push({
      id: `strip-${s}`,
      name: `Strip ${s + 1}`,
      start: { x, y, z: 8 },
      end: { x: 95 - x / 2, y, z: 8 + (s % 5) },
      patch: {
        controllerId: `pixel-${Math.floor(s / perController)}`,
        first,
        last: first + pixelsPerStrip - 1,
      },
    });
  }
  show.sanctuaryMap = {
    room: { width: 80, depth: 120, ceilingFt: 30 },
    components: [],
    fixtures: {},
    strips,
  };
  const effects = Array.from({ length: EFFECTS }, (_, e) => ({
    ...newPixelEffect(pixelEffectTypes[e % pixelEffectTypes.length].type),
    id: `effect-${e}`,
    direction: pixelDirections[e % pixelDirections.length].direction,
    strips: strips.map((strip) => strip.id),
  }));
  show.scenes = [
    { id: 'from', name: 'From', color: 'blue', fade: 0, values: from },
    {
      id: 'to',
      name: 'To',
      color: 'amber',
      fade: FADE_SECONDS,
      values: to,
      channelTransitions: transitions,
      pixels: pixelLevels,
      pixelEffects: effects,
    },
  ];
  validateShow(show); // the worst case must be a show the console accepts
  return show;
}

// ---- Timing ----------------------------------------------------------------------------------------

function percentiles(label, samples) {
  samples.sort((a, b) => a - b);
  const at = (q) => samples[Math.floor(q * (samples.length - 1))];
  console.log(
    `${label}: p50 ${at(0.5).toFixed(3)} ms, p99 ${at(0.99).toFixed(3)} ms, max ${samples.at(-1).toFixed(3)} ms`,
  );
  return at(0.5);
}

// Samples at 30 frames a second from `start`, as the Ethernet sender does.
function timeFrames(engine, clock, start, count, sample) {
  for (let i = 0; i < 20; ++i) sample(start); // warm-up
  const samples = [];
  for (let i = 0; i < count; ++i) {
    clock.t = start + i * (1000 / 30);
    const begin = performance.now();
    sample(clock.t);
    samples.push(performance.now() - begin);
  }
  return samples;
}

function frame(engine) {
  return (t) => {
    engine.frames(t);
    engine.pixelFrames(t);
  };
}

// The console's figure for the same work, from its benchmark program when it has been built.
function consoleFigure(program, filter) {
  const binary = path.join(buildDir, program);
  if (!fs.existsSync(binary)) return 'not built';
  const output = execFileSync(binary, [`--benchmark_filter=^${filter}$`, '--benchmark_format=json'], {
    encoding: 'utf8',
  });
  const run = JSON.parse(output).benchmarks.find((entry) => entry.name === filter);
  return run ? `p50 ${run.p50_ms.toFixed(3)} ms, p99 ${run.p99_ms.toFixed(3)} ms` : 'no figure';
}

console.log('Browser playback engine, frames + pixel frames per output frame (node)');

{
  const clock = { t: 0 };
  const engine = new PlaybackEngine(demoShow(), { now: () => clock.t });
  engine.control({ type: 'master', value: 50 });
  engine.fire('worship');
  // Worship's sequence changes cue at 2.5 s and 5.1 s and fades until 6.6 s.
  const p50 = percentiles(
    'demonstration show, worship sequence fading, master 50 (aim: under 1 ms)',
    timeFrames(engine, clock, 1, 198, frame(engine)),
  );
  console.log(`  console, same show: ${consoleFigure('demo_frames', 'BM_DemoFrame')}`);
  const idle = new PlaybackEngine(demoShow(), { now: () => clock.t, activeId: 'walk-in' });
  percentiles('demonstration show at rest', timeFrames(idle, clock, 1, 300, frame(idle)));
  if (!(p50 < 1)) console.log('  above the 1 ms aim');
}

{
  const clock = { t: 0 };
  const built = performance.now();
  const engine = new PlaybackEngine(worstShow(), { now: () => clock.t });
  engine.fire('from');
  engine.fire('to'); // every fixture now fades for a minute, and the pixels cross-fade
  engine.control({ type: 'master', value: 50 });
  console.log(`largest rig: built and fired in ${(performance.now() - built).toFixed(0)} ms`);
  percentiles(
    'largest rig, frames + pixel frames (aim: under 33 ms)',
    timeFrames(engine, clock, 1, 60, frame(engine)),
  );
  console.log(`  console, same show: ${consoleFigure('playback_frames', 'BM_WorstFrame')}`);
  percentiles(
    'largest rig, universe frames only',
    timeFrames(engine, clock, 1, 60, (t) => engine.frames(t)),
  );
  console.log(`  console, same show: ${consoleFigure('playback_frames', 'BM_WorstUniverseFrames')}`);
}
