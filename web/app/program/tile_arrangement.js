// Arranging fixture tiles by dragging one onto another: its left edge places the tile before the
// target, its right edge after it, and its middle joins the target's group (or starts one).
import { h } from 'preact';
import { placeFixtureTile } from '../../model/fixture_layout.js';
import { showUpdate } from '../state/show_update.js';
import { openDialog } from '../shell/dialog.js';
import { showError } from '../shell/notices.js';

/** @typedef {import('../../types.js').LayoutEntry} LayoutEntry */
/** @typedef {import('../../types.js').Show} Show */

/** Share of a tile's width, at each edge, that means "beside" rather than "into its group". */
const EDGE = 0.3;

/**
 * Where a drop lands on a tile, from the pointer's distance from the tile's left edge.
 * @param {number} offset @param {number} width
 * @returns {'before' | 'group' | 'after'}
 */
export function dropPosition(offset, width) {
  if (!(width > 0) || offset < width * EDGE) return 'before';
  return offset > width * (1 - EDGE) ? 'after' : 'group';
}

const TILE_TYPE = 'application/x-pellora-fixture';

/** @param {DragEvent} event @param {string} id */
export function startTileDrag(event, id) {
  if (!event.dataTransfer) return;
  event.dataTransfer.setData(TILE_TYPE, id);
  event.dataTransfer.effectAllowed = 'move';
}

/** @param {DragEvent} event */
export function allowTileDrop(event) {
  if (!event.dataTransfer?.types.includes(TILE_TYPE)) return;
  event.preventDefault();
  event.dataTransfer.dropEffect = 'move';
}

/**
 * @param {DragEvent} event @param {string} target
 * @param {{ layout: LayoutEntry[], names: Map<string, string> }} context the layout as shown and fixture names
 */
export function dropTile(event, target, { layout, names }) {
  const moving = event.dataTransfer?.getData(TILE_TYPE) ?? '';
  if (moving === '' || moving === target) return;
  event.preventDefault();
  const element = /** @type {HTMLElement} */ (event.currentTarget);
  const box = element.getBoundingClientRect();
  const position = dropPosition(event.clientX - box.left, box.width);
  const targetIsLoose = layout.includes(target);
  if (position === 'group' && targetIsLoose) {
    openDialog({
      title: 'Group fixtures',
      submitLabel: 'Create group',
      body: [
        h(
          'label',
          { class: 'field' },
          h('span', null, 'Group name'),
          h('input', { name: 'name', type: 'text', maxLength: 64, required: true, value: 'Fixture group' }),
        ),
        h(
          'ul',
          { class: 'group-members' },
          [target, moving].map((id) => h('li', { key: id }, names.get(id) ?? id)),
        ),
      ],
      action: (fields) => place(moving, target, position, String(fields.name ?? '')),
    });
    return;
  }
  place(moving, target, position).catch(showError);
}

/** @param {string} moving @param {string} target @param {'before' | 'group' | 'after'} position @param {string | null} [groupName] */
function place(moving, target, position, groupName = null) {
  return showUpdate((show) => {
    show.fixtureLayout = /** @type {Show} */ (
      placeFixtureTile(show, moving, target, position, groupName)
    ).fixtureLayout;
  });
}
