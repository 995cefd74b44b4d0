// The JavaScript side of the timeline, sanctuary map and pixel case tables
// (tests/vectors/show/timeline_*, map_*, pixel_*), with the same input shapes as the C++ adapters.
import { checkLockedPositions, resizeRoom, setFixtureLock } from '../../../web/model/map_edits.js';
import { defaultMap } from '../../../web/model/map_default.js';
import { componentFeet, mountingHeight, roomFromValue, roomOf } from '../../../web/model/map_geometry.js';
import { validateMap } from '../../../web/model/map_validate.js';
import {
  paintPixels,
  pixelColorAt,
  validatePixelControllers,
  validatePixelLevels,
  validateStrips,
} from '../../../web/model/pixel_controllers.js';
import {
  defaultEffectLength,
  validateEffect,
  validateEffects,
  validatePresets,
} from '../../../web/model/pixel_effects.js';
import { createPixelRenderer, effectPoints } from '../../../web/model/pixel_render.js';
import { editKeys, timelineLevels, timelineMusic, validateTimeline } from '../../../web/model/timelines.js';

const has = (input, name) =>
  input !== null && typeof input === 'object' && !Array.isArray(input) && Object.hasOwn(input, name);
const arg = (input, name) => (has(input, name) ? input[name] : null);
const listArg = (input, name) => (Array.isArray(arg(input, name)) ? arg(input, name) : []);
// A room argument: absent or null is the default room a map without one uses.
const roomArg = (input) => (arg(input, 'room') === null ? roomOf({}) : roomFromValue(arg(input, 'room')));

// A look as controller ID -> list of [red, green, blue, white] per pixel.
function lookToJson(look) {
  const result = {};
  for (const [id, bytes] of look) {
    const pixels = [];
    for (let i = 0; i + 3 < bytes.length; i += 4) pixels.push([...bytes.subarray(i, i + 4)]);
    Object.defineProperty(result, id, {
      value: pixels,
      enumerable: true,
      writable: true,
      configurable: true,
    });
  }
  return result;
}

function keyEditsOf(list) {
  return list.map((entry) => {
    const edit = { fixture: entry.fixture, slot: entry.slot, time: entry.time };
    for (const key of ['value', 'from', 'released']) if (Object.hasOwn(entry, key)) edit[key] = entry[key];
    return edit;
  });
}

export const functions = {
  validateTimeline: (input) => {
    validateTimeline(arg(input, 'show'), arg(input, 'timeline'));
    return { valid: true };
  },
  timelineLevels: (input) =>
    timelineLevels(
      arg(input, 'show'),
      arg(input, 'scene'),
      arg(input, 'time'),
      arg(input, 'beforeKey') === true,
    ),
  editKeys: (input) => {
    const { timeline, changed } = editKeys(arg(input, 'timeline'), keyEditsOf(arg(input, 'edits')));
    return { changed, timeline };
  },
  timelineMusic: (input) => timelineMusic(input),

  validateMap: (input) => {
    const fixtures = listArg(input, 'fixtures');
    validateMap(
      arg(input, 'map'),
      new Set(fixtures.map((fixture) => fixture.id)),
      listArg(input, 'pixelControllers'),
      fixtures,
    );
    return true;
  },
  mountingHeight: (input) => {
    const body = arg(input, 'body');
    return mountingHeight(
      arg(input, 'placement'),
      roomArg(input),
      body !== null && typeof body === 'object' && !Array.isArray(body) ? body : undefined,
    );
  },
  componentFeet: (input) => componentFeet(arg(input, 'component'), roomArg(input)),
  checkLockedPositions: (input) => checkLockedPositions(arg(input, 'oldShow'), arg(input, 'newShow')),
  defaultMap: (input) => defaultMap(input),
  resizeRoom: (input) =>
    resizeRoom(arg(input, 'map'), arg(input, 'room'), arg(input, 'keepFeet'), listArg(input, 'fixtures')),
  setFixtureLock: (input) => setFixtureLock(arg(input, 'map'), arg(input, 'fixture'), arg(input, 'locked')),

  validatePixelControllers: (input) => {
    validatePixelControllers(has(input, 'controllers') ? input.controllers : undefined);
    return true;
  },
  validateStrips: (input) => {
    validateStrips(arg(input, 'strips'), listArg(input, 'controllers'));
    return true;
  },
  validatePixelLevels: (input) => {
    validatePixelLevels(arg(input, 'show'), arg(input, 'pixelLevels'));
    return true;
  },
  validateEffect: (input) => validateEffect(input),
  validateEffects: (input) => {
    validateEffects(
      arg(input, 'effects'),
      has(input, 'timelineDuration') ? input.timelineDuration : undefined,
    );
    return true;
  },
  validatePresets: (input) => {
    validatePresets(has(input, 'presets') ? input.presets : undefined);
    return true;
  },
  paintPixels: (input) => paintPixels(input.ranges, input.first, input.last, input.color),
  pixelColorAt: (input) => pixelColorAt(input.ranges, input.pixel),
  defaultEffectLength: (input) => defaultEffectLength(input),
  effectPoints: (input) =>
    effectPoints(input.show, input.strips).map(({ stripId, controllerId, pixels }) => ({
      stripId,
      controllerId,
      pixels: pixels.map(({ x, y, along, offset }) => [x, y, along, offset]),
    })),
  createPixelRenderer: (input) => {
    const render = createPixelRenderer(input.show, arg(input, 'pixelLevels'), arg(input, 'effects'));
    return input.times.map((t) => lookToJson(render(t)));
  },
};
