// Editing pixel effects in Program: what a submitted form stores, the fields it refuses with the
// reason, and how the preview shows a pixel's four bytes on a screen.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { effectFromForm } from '../../web/app/program/effect_form.js';
import { newPixelEffect, validateEffects } from '../../web/model/pixel_effects.js';
import { previewPixels } from '../../web/app/program/pixel_preview.js';

const entry = (type) => ({ ...newPixelEffect(type), id: 'effect-1', strips: ['rail'] });
const form = (extra) => ({
  name: 'Wash',
  type: 'gradient',
  direction: 'left',
  brightness: '60',
  color0: '#112233',
  white0: '0',
  color1: '#AABBCC',
  white1: '255',
  color2: '#000000',
  white2: '0',
  thirdColor: false,
  midpoint: '40',
  sectionFrom: '0',
  sectionTo: '100',
  ...extra,
});

test('a submitted form stores colours, section and parameters the show accepts', () => {
  const cases = [
    {
      why: 'two colours with white bytes; full section stored as none',
      effect: entry('gradient'),
      fields: {},
      expect: { colors: ['11223300', 'aabbccff'], midpoint: 40, section: undefined },
    },
    {
      why: 'third colour taken when asked for',
      effect: entry('gradient'),
      fields: { thirdColor: true, color2: '#ff0000', white2: '16' },
      expect: { colors: ['11223300', 'aabbccff', 'ff000010'] },
    },
    {
      why: 'a partial section',
      effect: entry('gradient'),
      fields: { sectionFrom: '25', sectionTo: '75' },
      expect: { section: [25, 75] },
    },
    {
      why: 'timed types keep repeat and their own parameters',
      effect: entry('chase'),
      fields: { type: 'chase', period: '1500', spacing: '8', trail: '0', repeat: false },
      expect: {
        period: 1500,
        spacing: 8,
        trail: 0,
        repeat: false,
        colors: ['11223300', 'aabbccff'],
        midpoint: undefined,
      },
    },
    {
      why: 'a single-colour type takes only the first colour',
      effect: entry('solid'),
      fields: { type: 'solid', thirdColor: true },
      expect: { colors: ['11223300'], midpoint: undefined },
    },
    {
      why: 'a changed type takes its defaults and keeps colours that fit',
      effect: entry('gradient'),
      fields: { type: 'wipe', midpoint: '7' },
      expect: {
        type: 'wipe',
        colors: ['1840ea00', '862ec900'],
        period: 5000,
        softness: 20,
        repeat: false,
        midpoint: undefined,
      },
    },
  ];
  for (const { why, effect, fields, expect } of cases) {
    const stored = effectFromForm(effect, form(fields));
    for (const [key, value] of Object.entries(expect)) assert.deepEqual(stored[key], value, `${why}: ${key}`);
    assert.equal(stored.id, 'effect-1', why);
    assert.deepEqual(stored.strips, ['rail'], why);
    assert.doesNotThrow(() => validateEffects([stored]), why);
  }
});

test('fields out of range are refused with the reason and nothing is made', () => {
  const cases = [
    [{ name: '  ' }, 'Enter an effect name.'],
    [{ brightness: '101' }, 'Brightness must be 0–100%.'],
    [{ white1: '256' }, 'White 2 must be 0–255.'],
    [{ color0: 'red' }, 'Choose color 1.'],
    [{ midpoint: '0' }, 'Midpoint (%) must be 1–99.'],
    [{ midpoint: '' }, 'Midpoint (%) must be 1–99.'],
    [{ sectionFrom: '50', sectionTo: '50' }, 'The section runs from 0–99% to a later point up to 100%.'],
    [{ sectionFrom: '100', sectionTo: '100' }, 'The section runs from 0–99% to a later point up to 100%.'],
  ];
  for (const [fields, message] of cases)
    assert.throws(() => effectFromForm(entry('gradient'), form(fields)), { message }, JSON.stringify(fields));
});

test('the preview lifts red, green and blue by the white byte, saturating at full', () => {
  const cases = [
    { rgbw: [0, 0, 0, 0], rgba: [0, 0, 0, 255] },
    { rgbw: [255, 136, 0, 0], rgba: [255, 136, 0, 255] },
    { rgbw: [0, 0, 0, 200], rgba: [200, 200, 200, 255] },
    { rgbw: [100, 200, 10, 100], rgba: [200, 255, 110, 255] },
  ];
  const buffer = Uint8Array.from(cases.flatMap(({ rgbw }) => rgbw));
  assert.deepEqual(
    [...previewPixels(buffer, cases.length)],
    cases.flatMap(({ rgba }) => rgba),
  );
  // A controller without a rendered buffer shows dark pixels rather than failing.
  assert.deepEqual([...previewPixels(new Uint8Array(0), 1)], [0, 0, 0, 255]);
});
