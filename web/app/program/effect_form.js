// The "Edit effect" form as plain data: which colour, section and parameter fields an effect shows,
// and the effect that a submitted form makes. The show's own effect check has the last word, so a
// form can never store an effect the console would refuse.
import {
  findPixelDirection,
  findPixelEffectType,
  newPixelEffect,
  pixelEffectParameters,
  validateEffect,
} from '../../model/pixel_effects.js';

/** @typedef {import('../../types.js').PixelEffect} PixelEffect */

/** How each parameter is labelled in the form; ms and percent as the show stores them. */
export const parameterLabels = {
  midpoint: 'Midpoint (%)',
  block: 'Strips per color block',
  period: 'Period (ms)',
  hold: 'Hold (ms)',
  softness: 'Softness (%)',
  width: 'Width (%)',
  spacing: 'Spacing (repeats)',
  trail: 'Trail (%)',
};

/** @param {string} rgbw eight hex digits */
export const colorInputValue = (rgbw) => `#${rgbw.slice(0, 6).toLowerCase()}`;
/** @param {string} rgbw */
export const whiteOf = (rgbw) => Number.parseInt(rgbw.slice(6, 8), 16) || 0;

/**
 * The settings a form edits for an effect of `type`: the effect's own when the type is unchanged,
 * else the new type's defaults carrying over the colours that still fit.
 * @param {PixelEffect} effect @param {string} type
 */
export function formBasis(effect, type) {
  if (type === effect.type) return effect;
  const fresh = newPixelEffect(type);
  const info = findPixelEffectType(type);
  const kept = effect.colors.slice(0, info?.maxColors);
  if (info && kept.length >= info.minColors) fresh.colors = kept;
  return fresh;
}

/** @param {Record<string, string | boolean>} fields @param {string} name */
const number = (fields, name) =>
  typeof fields[name] === 'string' && fields[name].trim() !== '' ? Number(fields[name]) : Number.NaN;

/**
 * The effect a submitted form makes, keeping the list entry's `id` and `strips`. Throws the message
 * the form shows when a field is out of its range.
 * @param {PixelEffect} effect the entry being edited
 * @param {Record<string, string | boolean>} fields
 */
export function effectFromForm(effect, fields) {
  const name = String(fields.name ?? '').trim();
  if (name === '') throw new Error('Enter an effect name.');
  const type = findPixelEffectType(fields.type);
  if (!type) throw new Error('Choose an effect.');
  const basis = formBasis(effect, type.type);
  const brightness = number(fields, 'brightness');
  if (!Number.isInteger(brightness) || brightness < 0 || brightness > 100)
    throw new Error('Brightness must be 0–100%.');

  // A type that changed shows its own defaults only after the form is reopened, so its colours
  // and parameters come from the basis, not from fields drawn for the old type.
  const typeKept = type.type === effect.type;
  let colors = basis.colors;
  if (typeKept) {
    const count =
      type.minColors === type.maxColors
        ? type.minColors
        : fields.thirdColor === true
          ? type.maxColors
          : type.minColors;
    colors = [];
    for (let k = 0; k < count; k += 1) {
      const rgb = String(fields[`color${k}`] ?? '');
      const white = number(fields, `white${k}`);
      if (!/^#[0-9a-fA-F]{6}$/.test(rgb)) throw new Error(`Choose color ${k + 1}.`);
      if (!Number.isInteger(white) || white < 0 || white > 255)
        throw new Error(`White ${k + 1} must be 0–255.`);
      colors.push(`${rgb.slice(1).toLowerCase()}${white.toString(16).padStart(2, '0')}`);
    }
  }

  /** @type {PixelEffect} */
  const next = {
    id: effect.id,
    strips: effect.strips,
    type: type.type,
    name,
    direction: findPixelDirection(fields.direction)
      ? /** @type {string} */ (fields.direction)
      : basis.direction,
    brightness,
    colors,
  };
  for (const { name: parameter, low, high } of pixelEffectParameters) {
    if (!Object.hasOwn(type.parameters, parameter)) continue;
    const value = typeKept ? number(fields, parameter) : basis[parameter];
    if (!Number.isInteger(value) || value < low || value > high)
      throw new Error(`${parameterLabels[parameter]} must be ${low}–${high}.`);
    next[parameter] = value;
  }
  if (type.repeat !== undefined) next.repeat = typeKept ? fields.repeat === true : basis.repeat;

  const from = number(fields, 'sectionFrom');
  const to = number(fields, 'sectionTo');
  if (!Number.isNaN(from) || !Number.isNaN(to)) {
    if (
      !Number.isInteger(from) ||
      !Number.isInteger(to) ||
      from < 0 ||
      from > 99 ||
      to < from + 1 ||
      to > 100
    )
      throw new Error('The section runs from 0–99% to a later point up to 100%.');
    // The whole axis is the default, so it is stored as no section at all.
    if (from !== 0 || to !== 100) next.section = [from, to];
  }
  if (!validateEffect(next)) throw new Error('Choose a valid pixel effect, strip selection and timing.');
  return next;
}
