// "Pixel Effects": the cue's effects over the strips patched on the map, and static pixel colours
// per controller.
import { h } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { state } from '../state/client_state.js';
import { arrayField, member } from '../../model/json.js';
import {
  findPixelEffectType,
  newPixelEffect,
  pixelDirections,
  pixelEffectParameters,
  pixelEffectTypes,
} from '../../model/pixel_effects.js';
import { colorInputValue, effectFromForm, parameterLabels, whiteOf } from './effect_form.js';
import { paintPixels, pixelControllersOf } from '../../model/pixel_controllers.js';
import { randomId } from '../../model/object_ids.js';
import { MAX_EFFECTS } from './scene_draft.js';
import { edit } from './draft_store.js';
import { openDialog } from '../shell/dialog.js';
import { PixelPreview, setPreviewPlaying } from './pixel_preview.js';

/** @typedef {import('../../types.js').SceneDraft} SceneDraft */
/** @typedef {import('../../types.js').PixelEffect} PixelEffect */
/** @typedef {import('../../types.js').PixelController} PixelController */

/** Strips on the map that are patched to a controller of the show. */
function assignedStrips() {
  const controllers = new Set(pixelControllersOf(state.show).map((controller) => controller.id));
  return (arrayField(member(state.show, 'sanctuaryMap'), 'strips') ?? []).filter((strip) =>
    controllers.has(member(member(strip, 'patch'), 'controllerId')),
  );
}

/** @param {Record<string, string | boolean>} fields */
const whole = (fields, name) => Number(fields[name]);

/** @param {string} label @param {string} name @param {number} low @param {number} high @param {number | string} value */
const numberField = (label, name, low, high, value) =>
  h(
    'label',
    { class: 'field' },
    h('span', null, label),
    h('input', { name, type: 'number', min: low, max: high, step: 1, value }),
  );

/** The colour pickers of an effect: RGB from a colour input, the white byte as a number. */
function colorFields(effect) {
  const type = findPixelEffectType(effect.type);
  if (!type) return [];
  const rows = [];
  for (let k = 0; k < type.maxColors; k += 1) {
    const color = effect.colors[k] ?? effect.colors[effect.colors.length - 1];
    rows.push(
      h(
        'div',
        { class: 'field effect-color', key: `color${k}` },
        h(
          'label',
          null,
          h('span', null, `Color ${k + 1}`),
          h('input', { name: `color${k}`, type: 'color', value: colorInputValue(color) }),
        ),
        h(
          'label',
          null,
          h('span', null, `White ${k + 1}`),
          h('input', { name: `white${k}`, type: 'number', min: 0, max: 255, step: 1, value: whiteOf(color) }),
        ),
      ),
    );
  }
  if (type.maxColors > type.minColors)
    rows.push(
      h(
        'label',
        { class: 'field check', key: 'third' },
        h('input', { name: 'thirdColor', type: 'checkbox', checked: effect.colors.length > type.minColors }),
        h('span', null, `Use color ${type.maxColors}`),
      ),
    );
  return rows;
}

/** @param {PixelEffect} effect */
function parameterFields(effect) {
  const type = findPixelEffectType(effect.type);
  const rows = pixelEffectParameters
    .filter(({ name }) => type && Object.hasOwn(type.parameters, name))
    .map(({ name, low, high }) => numberField(parameterLabels[name], name, low, high, effect[name]));
  if (type?.repeat !== undefined)
    rows.push(
      h(
        'label',
        { class: 'field check' },
        h('input', { name: 'repeat', type: 'checkbox', checked: effect.repeat === true }),
        h('span', null, 'Repeat'),
      ),
    );
  return rows;
}

/** @param {number} index */
function openEffect(index) {
  const effect = state.program.pixelEffects[index];
  const section = Array.isArray(effect.section) ? effect.section : [0, 100];
  openDialog({
    title: 'Edit effect',
    help: 'Changing the effect resets its colors and settings to that effect’s own; reopen it to adjust them.',
    body: [
      h(
        'label',
        { class: 'field' },
        h('span', null, 'Effect name'),
        h('input', { name: 'name', type: 'text', maxLength: 64, value: effect.name }),
      ),
      h(
        'div',
        { class: 'field' },
        h('label', { for: 'effect-type' }, 'Effect'),
        h(
          'select',
          { id: 'effect-type', name: 'type', value: effect.type },
          pixelEffectTypes.map((type) => h('option', { key: type.type, value: type.type }, type.label)),
        ),
      ),
      h(
        'div',
        { class: 'field' },
        h('label', { for: 'effect-direction' }, 'Direction'),
        h(
          'select',
          { id: 'effect-direction', name: 'direction', value: effect.direction },
          pixelDirections.map((entry) =>
            h('option', { key: entry.direction, value: entry.direction }, entry.label),
          ),
        ),
      ),
      numberField('Brightness (%)', 'brightness', 0, 100, effect.brightness),
      ...colorFields(effect),
      numberField('Section from (%)', 'sectionFrom', 0, 99, section[0]),
      numberField('Section to (%)', 'sectionTo', 1, 100, section[1]),
      ...parameterFields(effect),
    ],
    action: (fields) => {
      const next = effectFromForm(state.program.pixelEffects[index], fields);
      edit((draft) => {
        const list = draft.pixelEffects.slice();
        list[index] = next;
        draft.pixelEffects = list;
      });
    },
  });
}

/** @param {PixelController} controller */
function openSetPixels(controller) {
  openDialog({
    title: 'Set pixels',
    help: `${controller.name} · ${controller.count} pixels`,
    body: [
      h(
        'label',
        { class: 'field' },
        h('span', null, 'First pixel'),
        h('input', { name: 'first', type: 'number', min: 1, max: controller.count, value: 1 }),
      ),
      h(
        'label',
        { class: 'field' },
        h('span', null, 'Last pixel'),
        h('input', { name: 'last', type: 'number', min: 1, max: controller.count, value: controller.count }),
      ),
      h(
        'label',
        { class: 'field' },
        h('span', null, 'Pixel color'),
        h('input', { name: 'color', type: 'color', value: '#ffffff' }),
      ),
    ],
    action: (fields) => {
      const first = whole(fields, 'first');
      const last = whole(fields, 'last');
      if (
        !Number.isInteger(first) ||
        !Number.isInteger(last) ||
        first < 1 ||
        last < first ||
        last > controller.count
      )
        throw new Error(`Choose pixels from 1 to ${controller.count}.`);
      const color = `${String(fields.color).slice(1).toLowerCase()}00`;
      edit((draft) => {
        const ranges = arrayField(draft.pixels, controller.id) ?? [];
        draft.pixels = { ...draft.pixels, [controller.id]: paintPixels(ranges, first, last, color) };
      });
    },
  });
}

/** @param {{ draft: SceneDraft }} props */
export function PixelEffectsPanel({ draft }) {
  const controllers = pixelControllersOf(state.show);
  const [playing, setPlaying] = useState(false);
  // The preview runs only while it is in view; leaving the page pauses it.
  useEffect(() => () => setPreviewPlaying(false), []);
  if (controllers.length === 0) return null;
  const togglePreview = () => {
    setPreviewPlaying(!playing);
    setPlaying(!playing);
  };
  const strips = assignedStrips();
  const effects = Array.isArray(draft.pixelEffects) ? draft.pixelEffects : [];
  return h(
    'section',
    { class: 'panel pixel-panel', 'aria-labelledby': 'pixel-heading' },
    h(
      'div',
      { class: 'panel-head' },
      h('h2', { id: 'pixel-heading' }, 'Pixel Effects'),
      h(
        'button',
        {
          type: 'button',
          class: 'secondary',
          'aria-pressed': playing ? 'true' : 'false',
          onClick: togglePreview,
        },
        playing ? 'Pause preview' : 'Preview effects',
      ),
      h(
        'button',
        {
          type: 'button',
          class: 'secondary',
          disabled: effects.length >= MAX_EFFECTS || strips.length === 0,
          onClick: () =>
            edit((d) => {
              d.pixelEffects = [
                ...d.pixelEffects,
                {
                  ...newPixelEffect('solid'),
                  id: randomId('effect'),
                  strips: strips.map((strip) => strip.id),
                },
              ];
            }),
        },
        'Add effect',
      ),
    ),
    strips.length === 0 &&
      h('p', { class: 'help' }, 'Assign pixel strips to controllers in Map Editor to add effects.'),
    h(
      'ul',
      { class: 'effect-list' },
      effects.map((effect, index) =>
        h(
          'li',
          { key: effect.id },
          h(
            'span',
            null,
            h('strong', null, effect.name),
            ` · ${findPixelEffectType(effect.type)?.label ?? effect.type} · ${effect.strips.length} ${effect.strips.length === 1 ? 'strip' : 'strips'}`,
          ),
          h(
            'button',
            { type: 'button', class: 'secondary', onClick: () => openEffect(index) },
            'Edit effect',
          ),
          h(
            'button',
            {
              type: 'button',
              class: 'secondary',
              onClick: () => edit((d) => (d.pixelEffects = d.pixelEffects.filter((_, k) => k !== index))),
            },
            'Remove effect',
          ),
        ),
      ),
    ),
    h(PixelPreview, { show: state.show, controllers, pixels: draft.pixels, effects, playing }),
    h(
      'ul',
      { class: 'controller-list' },
      controllers.map((controller) =>
        h(
          'li',
          { key: controller.id },
          h(
            'span',
            null,
            h('strong', null, controller.name),
            ` · ${controller.count} pixels · ${controller.format}`,
          ),
          h(
            'button',
            {
              type: 'button',
              class: 'secondary',
              'aria-label': `Set pixels on ${controller.name}`,
              onClick: () => openSetPixels(controller),
            },
            'Set pixels',
          ),
        ),
      ),
    ),
  );
}
