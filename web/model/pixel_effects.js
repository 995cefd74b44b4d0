// Pixel effects: the seven parametric patterns a cue or timeline lays over pixel strips, their
// settings check, and the saved presets.
import { hasMember, isObject, isWholeIn, member } from './json.js';
import { isPixelColor } from './pixel_controllers.js';
import { fail, isList, isText } from './value_rules.js';

const MAX_EFFECTS = 32;
const MAX_PRESETS = 64;
const MAX_SELECTED_STRIPS = 512;
const EFFECT_ID = /^[a-z0-9][a-z0-9_-]{0,63}$/;

/** Every whole-number parameter any type can have, with its inclusive range. */
export const pixelEffectParameters = [
  { name: 'midpoint', low: 1, high: 99 },
  { name: 'block', low: 1, high: 32 },
  { name: 'period', low: 100, high: 3_600_000 },
  { name: 'hold', low: 0, high: 3_600_000 },
  { name: 'softness', low: 0, high: 100 },
  { name: 'width', low: 1, high: 100 },
  { name: 'spacing', low: 1, high: 16 },
  { name: 'trail', low: 0, high: 100 },
];

const BLUE_VIOLET = ['1840ea00', '862ec900'];

/** In the order the programming screen lists them; `repeat` is set exactly when the type has it. */
export const pixelEffectTypes = [
  {
    type: 'solid',
    label: 'Solid Wash',
    minColors: 1,
    maxColors: 1,
    parameters: {},
    defaultColors: ['ffc27a00'],
  },
  {
    type: 'gradient',
    label: 'Gradient',
    minColors: 2,
    maxColors: 3,
    parameters: { midpoint: 50 },
    defaultColors: BLUE_VIOLET,
  },
  {
    type: 'alternate',
    label: 'Alternating Strips',
    minColors: 2,
    maxColors: 3,
    parameters: { block: 1 },
    defaultColors: BLUE_VIOLET,
  },
  {
    type: 'fade',
    label: 'Color Fade',
    minColors: 2,
    maxColors: 3,
    parameters: { period: 4000, hold: 2000 },
    repeat: true,
    defaultColors: BLUE_VIOLET,
  },
  {
    type: 'wipe',
    label: 'Wipe',
    minColors: 2,
    maxColors: 2,
    parameters: { period: 5000, softness: 20 },
    repeat: false,
    defaultColors: ['ff880000', 'ffffff00'],
  },
  {
    type: 'wave',
    label: 'Wave',
    minColors: 2,
    maxColors: 2,
    parameters: { period: 6000, width: 32 },
    repeat: true,
    defaultColors: ['00000000', '215df700'],
  },
  {
    type: 'chase',
    label: 'Chase',
    minColors: 2,
    maxColors: 2,
    parameters: { period: 6000, spacing: 4, trail: 45 },
    repeat: true,
    defaultColors: ['00000000', 'ffc27a00'],
  },
];

export const pixelDirections = [
  { direction: 'right', label: 'Left to right' },
  { direction: 'left', label: 'Right to left' },
  { direction: 'down', label: 'Top to bottom' },
  { direction: 'up', label: 'Bottom to top' },
  { direction: 'center', label: 'Center out' },
  { direction: 'along', label: 'Along each strip' },
  { direction: 'reverse', label: 'Reverse each strip' },
];

export function findPixelEffectType(type) {
  return pixelEffectTypes.find((info) => info.type === type);
}

export function findPixelDirection(direction) {
  return pixelDirections.find((info) => info.direction === direction);
}

/** ^[a-z0-9][a-z0-9_-]{0,63}$: effect IDs and the strip IDs an effect selects. */
export function isEffectId(value) {
  return typeof value === 'string' && EFFECT_ID.test(value);
}

function isSection(section) {
  return (
    Array.isArray(section) &&
    section.length === 2 &&
    isWholeIn(section[0], 0, 99) &&
    isWholeIn(section[1], section[0] + 1, 100)
  );
}

function isStripSelection(strips) {
  if (!isList(strips, MAX_SELECTED_STRIPS, 1)) return false;
  return strips.every(isEffectId) && new Set(strips).size === strips.length;
}

function hasTiming(effect, duration) {
  const start = member(effect, 'start');
  const end = member(effect, 'end');
  if (duration === undefined) return start === undefined && end === undefined;
  return isWholeIn(start, 0, duration - 1) && isWholeIn(end, start + 1, duration);
}

/** One effect's settings (type, name, direction, brightness, colours, section, parameters, repeat). */
export function validateEffect(effect) {
  if (!isObject(effect)) return false;
  const type = findPixelEffectType(member(effect, 'type'));
  if (!type || !isText(member(effect, 'name'), 64)) return false;
  if (!findPixelDirection(member(effect, 'direction'))) return false;
  if (!isWholeIn(member(effect, 'brightness'), 0, 100)) return false;
  const colors = member(effect, 'colors');
  if (!isList(colors, type.maxColors, type.minColors) || !colors.every(isPixelColor)) return false;
  if (hasMember(effect, 'section') && !isSection(effect.section)) return false;
  for (const { name, low, high } of pixelEffectParameters) {
    const present = hasMember(effect, name);
    if (present !== Object.hasOwn(type.parameters, name)) return false;
    if (present && !isWholeIn(effect[name], low, high)) return false;
  }
  if (hasMember(effect, 'repeat') !== (type.repeat !== undefined)) return false;
  return !hasMember(effect, 'repeat') || typeof effect.repeat === 'boolean';
}

/**
 * A cue's (no duration) or timeline's (with its duration in ms) `pixelEffects`; callers pass an empty
 * list when the key is absent.
 */
export function validateEffects(effects, timelineDuration) {
  const message = 'Choose a valid pixel effect, strip selection and timing.';
  if (!isList(effects, MAX_EFFECTS)) fail(message);
  const ids = new Set();
  for (const effect of effects) {
    if (!validateEffect(effect)) fail(message);
    const id = member(effect, 'id');
    if (!isEffectId(id) || ids.has(id)) fail(message);
    ids.add(id);
    if (!isStripSelection(member(effect, 'strips')) || !hasTiming(effect, timelineDuration)) fail(message);
  }
}

/** The show's `pixelEffectPresets`; undefined when absent. */
export function validatePresets(presets) {
  if (presets === undefined) return;
  const message = 'Pixel presets need unique names and valid effect settings.';
  if (!isList(presets, MAX_PRESETS)) fail(message);
  const names = new Set();
  for (const preset of presets) {
    if (!validateEffect(preset)) fail(message);
    const name = preset.name.trim().toLowerCase();
    if (names.has(name)) fail(message);
    names.add(name);
  }
}

/** A new effect of a known type: its label as name, direction "right", brightness 75 and the defaults. */
export function newPixelEffect(typeName) {
  const type = findPixelEffectType(typeName);
  if (!type) throw new RangeError(`unknown pixel effect type ${typeName}`);
  const effect = {
    type: type.type,
    name: type.label,
    direction: 'right',
    brightness: 75,
    colors: [...type.defaultColors],
  };
  Object.assign(effect, type.parameters);
  if (type.repeat !== undefined) effect.repeat = type.repeat;
  return effect;
}

/** The length a new timeline clip of this effect gets, in ms. */
export function defaultEffectLength(effect) {
  const period = member(effect, 'period');
  if (typeof period !== 'number') return 5000;
  if (member(effect, 'type') !== 'fade') return period;
  const hold = member(effect, 'hold');
  const colors = member(effect, 'colors');
  const count = Array.isArray(colors) ? colors.length : 0;
  const transitions = member(effect, 'repeat') === true ? count : count - 1;
  return (period + (typeof hold === 'number' ? hold : 0)) * transitions;
}
