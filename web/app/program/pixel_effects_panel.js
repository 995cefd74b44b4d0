// "Pixel Effects": the cue's effects over the strips patched on the map, and static pixel colours
// per controller.
import { h } from 'preact';
import { state } from '../state/client_state.js';
import { arrayField, member } from '../../model/json.js';
import { findPixelDirection, findPixelEffectType, newPixelEffect, pixelDirections, pixelEffectTypes } from '../../model/pixel_effects.js';
import { paintPixels, pixelControllersOf } from '../../model/pixel_controllers.js';
import { randomId } from '../../model/object_ids.js';
import { MAX_EFFECTS } from './scene_draft.js';
import { edit } from './draft_store.js';
import { openDialog } from '../shell/dialog.js';

/** Strips on the map that are patched to a controller of the show. */
function assignedStrips() {
  const controllers = new Set(pixelControllersOf(state.show).map((controller) => controller.id));
  return (arrayField(member(state.show, 'sanctuaryMap'), 'strips') ?? []).filter((strip) => controllers.has(member(member(strip, 'patch'), 'controllerId')));
}

/** @param {Record<string, string | boolean>} fields */
const whole = (fields, name) => Number(fields[name]);

/** @param {number} index */
function openEffect(index) {
  const effect = state.program.pixelEffects[index];
  openDialog({
    title: 'Edit effect',
    body: [
      h('label', { class: 'field' }, h('span', null, 'Effect name'), h('input', { name: 'name', type: 'text', maxLength: 64, value: effect.name })),
      h('div', { class: 'field' }, h('label', { for: 'effect-type' }, 'Effect'), h('select', { id: 'effect-type', name: 'type', value: effect.type }, pixelEffectTypes.map((type) => h('option', { key: type.type, value: type.type }, type.label)))),
      h('div', { class: 'field' }, h('label', { for: 'effect-direction' }, 'Direction'), h('select', { id: 'effect-direction', name: 'direction', value: effect.direction }, pixelDirections.map((entry) => h('option', { key: entry.direction, value: entry.direction }, entry.label)))),
      h('label', { class: 'field' }, h('span', null, 'Brightness (%)'), h('input', { name: 'brightness', type: 'number', min: 0, max: 100, step: 1, value: effect.brightness })),
    ],
    action: (fields) => {
      const name = String(fields.name ?? '').trim();
      if (name === '') throw new Error('Enter an effect name.');
      const brightness = whole(fields, 'brightness');
      if (!Number.isInteger(brightness) || brightness < 0 || brightness > 100) throw new Error('Brightness must be 0–100%.');
      edit((draft) => {
        const list = draft.pixelEffects.slice();
        const type = String(fields.type);
        const base = type === list[index].type ? list[index] : { ...newPixelEffect(type), id: list[index].id, strips: list[index].strips };
        list[index] = { ...base, name, direction: findPixelDirection(fields.direction) ? fields.direction : base.direction, brightness };
        draft.pixelEffects = list;
      });
    },
  });
}

/** @param {any} controller */
function openSetPixels(controller) {
  openDialog({
    title: 'Set pixels',
    help: `${controller.name} · ${controller.count} pixels`,
    body: [
      h('label', { class: 'field' }, h('span', null, 'First pixel'), h('input', { name: 'first', type: 'number', min: 1, max: controller.count, value: 1 })),
      h('label', { class: 'field' }, h('span', null, 'Last pixel'), h('input', { name: 'last', type: 'number', min: 1, max: controller.count, value: controller.count })),
      h('label', { class: 'field' }, h('span', null, 'Pixel color'), h('input', { name: 'color', type: 'color', value: '#ffffff' })),
    ],
    action: (fields) => {
      const first = whole(fields, 'first');
      const last = whole(fields, 'last');
      if (!Number.isInteger(first) || !Number.isInteger(last) || first < 1 || last < first || last > controller.count) throw new Error(`Choose pixels from 1 to ${controller.count}.`);
      const color = `${String(fields.color).slice(1).toLowerCase()}00`;
      edit((draft) => {
        const ranges = arrayField(draft.pixels, controller.id) ?? [];
        draft.pixels = { ...draft.pixels, [controller.id]: paintPixels(ranges, first, last, color) };
      });
    },
  });
}

/** @param {{ draft: any }} props */
export function PixelEffectsPanel({ draft }) {
  const controllers = pixelControllersOf(state.show);
  if (controllers.length === 0) return null;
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
          disabled: effects.length >= MAX_EFFECTS || strips.length === 0,
          onClick: () =>
            edit((d) => {
              d.pixelEffects = [...d.pixelEffects, { ...newPixelEffect('solid'), id: randomId('effect'), strips: strips.map((strip) => strip.id) }];
            }),
        },
        'Add effect',
      ),
    ),
    strips.length === 0 && h('p', { class: 'help' }, 'Assign pixel strips to controllers in Map Editor to add effects.'),
    h(
      'ul',
      { class: 'effect-list' },
      effects.map((effect, index) =>
        h(
          'li',
          { key: effect.id },
          h('span', null, h('strong', null, effect.name), ` · ${findPixelEffectType(effect.type)?.label ?? effect.type} · ${effect.strips.length} ${effect.strips.length === 1 ? 'strip' : 'strips'}`),
          h('button', { type: 'button', class: 'secondary', onClick: () => openEffect(index) }, 'Edit effect'),
          h('button', { type: 'button', class: 'secondary', onClick: () => edit((d) => (d.pixelEffects = d.pixelEffects.filter((_, k) => k !== index))) }, 'Remove effect'),
        ),
      ),
    ),
    h(
      'ul',
      { class: 'controller-list' },
      controllers.map((controller) =>
        h(
          'li',
          { key: controller.id },
          h('span', null, h('strong', null, controller.name), ` · ${controller.count} pixels · ${controller.format}`),
          h('button', { type: 'button', class: 'secondary', 'aria-label': `Set pixels on ${controller.name}`, onClick: () => openSetPixels(controller) }, 'Set pixels'),
        ),
      ),
    ),
  );
}
