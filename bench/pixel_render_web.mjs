// The browser's pixel renderer at the largest configuration a show may hold (the rig of
// pixel_render.cpp): 16 controllers of 4096 RGBW pixels, 512 strips, static ranges on every
// controller and 32 effects of every type over all strips. Previews draw at up to 30 frames a second,
// so a frame has 33 ms. Prints figures; never passes or fails on speed. Run: node bench/pixel_render_web.mjs
import { performance } from 'node:perf_hooks';
import {
  pixelControllersOf,
  validatePixelControllers,
  validatePixelLevels,
  validateStrips,
} from '../web/model/pixel_controllers.js';
import {
  newPixelEffect,
  pixelDirections,
  pixelEffectTypes,
  validateEffects,
} from '../web/model/pixel_effects.js';
import { createPixelRenderer } from '../web/model/pixel_render.js';

const CONTROLLERS = 16;
const PIXELS = 4096;
const STRIPS = 512;
const EFFECTS = 32;

function largestRig() {
  const controllers = [];
  const levels = {};
  for (let c = 0; c < CONTROLLERS; ++c) {
    const id = `pixel-${c}`;
    controllers.push({
      id,
      name: `Controller ${c + 1}`,
      host: `10.0.2.${c + 1}`,
      format: 'RGBW',
      count: PIXELS,
    });
    const ranges = [];
    for (let first = 1; first <= PIXELS; first += 64)
      ranges.push({ start: first, end: first + 31, color: c % 2 ? 'ff200010' : '0020ff00' });
    levels[id] = ranges;
  }
  const perController = STRIPS / CONTROLLERS;
  const pixelsPerStrip = PIXELS / perController;
  const strips = [];
  for (let s = 0; s < STRIPS; ++s) {
    const first = (s % perController) * pixelsPerStrip + 1;
    const x = 5 + (s % 23) * 4;
    const y = 5 + (s % 19) * 5;
    const vertical = s % 4 === 3;
    strips.push({
      id: `strip-${s}`,
      name: `Strip ${s + 1}`,
      start: { x, y, z: vertical ? 2 : 8 + (s % 5) },
      end: { x: vertical ? x : 95 - x / 2, y, z: vertical ? 14 : 8 + (s % 5) },
      patch: {
        controllerId: `pixel-${Math.floor(s / perController)}`,
        first,
        last: first + pixelsPerStrip - 1,
      },
    });
  }
  const show = { pixelControllers: controllers, sanctuaryMap: { components: [], fixtures: {}, strips } };
  const effects = [];
  for (let e = 0; e < EFFECTS; ++e) {
    const type = pixelEffectTypes[e % pixelEffectTypes.length];
    const effect = newPixelEffect(type.type);
    effect.id = `effect-${e}`;
    effect.direction = pixelDirections[e % pixelDirections.length].direction;
    effect.strips = strips.map((strip) => strip.id);
    if (e % 3 === 1) effect.section = [10, 90];
    if (type.maxColors === 3) effect.colors.push('00ff0000');
    effects.push(effect);
  }
  validatePixelControllers(show.pixelControllers);
  validateStrips(strips, pixelControllersOf(show));
  validatePixelLevels(show, levels);
  validateEffects(effects);
  return { show, levels, effects };
}

function timed(label, runs, body) {
  body();
  const begin = performance.now();
  for (let i = 0; i < runs; ++i) body(i);
  const each = (performance.now() - begin) / runs;
  console.log(`${label}: ${each.toFixed(2)} ms`);
  return each;
}

const rig = largestRig();
timed('prepare the largest rig (createPixelRenderer)', 5, () =>
  createPixelRenderer(rig.show, rig.levels, rig.effects),
);
const render = createPixelRenderer(rig.show, rig.levels, rig.effects);
const frame = timed('render one frame of 32 stacked effects (aim: under 33 ms)', 60, (i) =>
  render((i ?? 0) * (1000 / 30)),
);
console.log(`frames a second at that rate: ${(1000 / frame).toFixed(1)}`);
const single = createPixelRenderer(rig.show, rig.levels, rig.effects.slice(0, 1));
timed('render one frame of a single effect over 65,536 pixels', 60, (i) => single((i ?? 0) * (1000 / 30)));
const validateStart = performance.now();
for (let i = 0; i < 20; ++i) validateStrips(rig.show.sanctuaryMap.strips, pixelControllersOf(rig.show));
console.log(`check 512 strips: ${((performance.now() - validateStart) / 20).toFixed(3)} ms`);
