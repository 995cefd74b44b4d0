// Fixture tiles grouped as the show's fixture layout orders them. A tile shows the fixture's
// colour in the draft's cue; clicking selects it alone, Shift adds or removes it.
import { h } from 'preact';
import { memo } from '../shell/memo.js';
import { useLayoutEffect, useState } from 'preact/hooks';
import { state } from '../state/client_state.js';
import { effectiveLayout, groupFixtures } from '../../model/fixture_layout.js';
import { showUpdate } from '../state/show_update.js';
import { openDialog } from '../shell/dialog.js';
import { showError } from '../shell/notices.js';
import { fixtureDisplay } from '../shell/fixture_display.js';
import { adjust } from './draft_store.js';
import { setReleased } from './program_actions.js';
import { levelsOf, showTables } from './channel_controls.js';
import { allowTileDrop, dropTile, startTileDrag } from './tile_arrangement.js';

/** @typedef {import('../../types.js').SceneDraft} SceneDraft */
/** @typedef {import('../../types.js').Show} Show */
/** @typedef {import('../../types.js').Profile} Profile */
/** @typedef {import('../../types.js').Fixture} Fixture */
/** @typedef {import('../../types.js').LayoutEntry} LayoutEntry */

/** @param {string} id @param {boolean} extend */
export function selectFixture(id, extend) {
  adjust((draft) => {
    if (!extend) draft.selectedIds = [id];
    else if (!draft.selectedIds.includes(id)) draft.selectedIds = [...draft.selectedIds, id];
    else if (draft.selectedIds.length > 1)
      draft.selectedIds = draft.selectedIds.filter((selected) => selected !== id);
  });
}

/** A tile's colour for a level array; arrays are replaced on every edit, so one answer per array. */
const displays = new WeakMap();
/** @param {Profile} profile @param {number[]} levels */
function tileLook(profile, levels) {
  let look = displays.get(levels);
  if (!look || look.profile !== profile) {
    look = { profile, ...fixtureDisplay(profile, levels, 100, false) };
    displays.set(levels, look);
  }
  return look;
}

/** @type {WeakMap<object, LayoutEntry[]>} */
const layouts = new WeakMap();
/** @param {Show} show */
function layoutOf(show) {
  let layout = layouts.get(show);
  if (!layout) {
    layout = effectiveLayout(show);
    layouts.set(show, layout);
  }
  return layout;
}

/** @param {string[]} ids */
const selectGroup = (ids) => adjust((draft) => (draft.selectedIds = ids.slice()));

// Lamps are coloured after each redraw straight on their elements, and only those on screen: a
// fader dragged over 512 fixtures then changes the few dozen lamps in view instead of redrawing
// 512 tiles. A lamp scrolled into view is coloured as it appears.
/** @type {Map<string, HTMLElement>} */
const lamps = new Map();
/** @type {Set<HTMLElement>} */
const inView = new Set();
/** @type {((lamp: HTMLElement) => void) | null} */
let paintOne = null;
const watcher =
  typeof IntersectionObserver === 'function'
    ? new IntersectionObserver((entries) => {
        for (const entry of entries) {
          const lamp = /** @type {HTMLElement} */ (entry.target);
          if (!entry.isIntersecting) inView.delete(lamp);
          else {
            inView.add(lamp);
            paintOne?.(lamp);
          }
        }
      })
    : null;

/** What each lamp was last painted with, so that unchanged lamps are not touched. */
const painted = new WeakMap();

/** @param {HTMLElement} lamp @param {{ color: string, brightness: number }} look @param {boolean} released */
function paintLamp(lamp, look, released) {
  const background = released ? 'transparent' : look.color;
  const opacity = released ? '1' : String(0.25 + (0.75 * look.brightness) / 100);
  const last = painted.get(lamp);
  if (last && last.background === background && last.opacity === opacity) return;
  painted.set(lamp, { background, opacity });
  lamp.style.backgroundColor = background;
  lamp.style.opacity = opacity;
}

/**
 * @param {{ id: string, name: string, selected: boolean, released: boolean, arranging: boolean,
 *   onDrop: (event: DragEvent, id: string) => void }} props
 */
function TileView({ id, name, selected, released, arranging, onDrop }) {
  const dragging = arranging
    ? {
        draggable: true,
        title: `Drag ${name} to move it`,
        onDragStart: (event) => startTileDrag(event, id),
        onDragOver: allowTileDrop,
        onDrop: (event) => onDrop(event, id),
      }
    : {};
  return h(
    'li',
    {
      class: `tile${selected ? ' selected' : ''}${released ? ' released' : ''}${arranging ? ' arranging' : ''}`,
      'data-tile': id,
      ...dragging,
    },
    h(
      'button',
      {
        type: 'button',
        class: 'tile-select',
        'aria-pressed': selected ? 'true' : 'false',
        onClick: (event) => selectFixture(id, event.shiftKey),
      },
      h('span', {
        class: 'tile-lamp',
        'aria-hidden': 'true',
        'data-fixture': id,
        ref: (element) => {
          const known = lamps.get(id);
          if (known && known !== element) {
            watcher?.unobserve(known);
            inView.delete(known);
          }
          if (element) {
            lamps.set(id, element);
            watcher?.observe(element);
          } else lamps.delete(id);
        },
      }),
      h('span', { class: 'tile-name' }, name),
    ),
    h(
      'button',
      {
        type: 'button',
        class: 'tile-release',
        'aria-label': `${released ? 'Include' : 'Release'} ${name}`,
        title: released ? 'Released' : 'Included',
        onClick: () => setReleased(!released, [id]),
      },
      released ? 'Released' : 'Included',
    ),
  );
}
const Tile = memo(TileView);

/** Senior Editors and administrators arrange the tiles. */
const mayGroup = () => {
  const role = state.mode === 'lan' ? state.user?.role : 'admin';
  return role === 'senior_editor' || role === 'admin';
};

/** @param {string[]} ids @param {Map<string, Fixture>} fixtures */
function openGroupDialog(ids, fixtures) {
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
        ids.map((id) => h('li', { key: id }, fixtures.get(id)?.name ?? id)),
      ),
    ],
    action: (fields) =>
      showUpdate((show) => {
        show.fixtureLayout = groupFixtures(show, ids, String(fields.name ?? '')).fixtureLayout;
      }),
  });
}

/**
 * One handler for every tile, read against the show as it is at the drop, so tiles stay memoised.
 * @param {DragEvent} event @param {string} target
 */
function dropOnTile(event, target) {
  const { fixtures } = showTables(state.show);
  dropTile(event, target, {
    layout: layoutOf(state.show),
    names: new Map([...fixtures].map(([id, fixture]) => [id, fixture.name])),
  });
}

/** @param {{ draft: SceneDraft }} props */
export function FixtureTiles({ draft }) {
  const { fixtures, profiles } = showTables(state.show);
  const [arranging, setArranging] = useState(false);
  useLayoutEffect(() => {
    const released = new Set(draft.released);
    const show = state.show;
    /** @param {HTMLElement} lamp */
    const paint = (lamp) => {
      const fixture = fixtures.get(lamp.dataset.fixture ?? '');
      if (!fixture) return;
      const profile = profiles.get(fixture.profileId);
      paintLamp(
        lamp,
        tileLook(profile, levelsOf(show, fixture, profile, draft.values)),
        released.has(fixture.id),
      );
    };
    paintOne = paint;
    for (const lamp of watcher ? inView : lamps.values()) paint(lamp);
  });
  if (fixtures.size === 0) {
    return h(
      'section',
      { class: 'panel board', 'aria-label': 'Fixture tiles' },
      h('p', null, h('strong', null, 'Nothing patched')),
      h('p', { class: 'muted' }, 'A Senior Editor or administrator can patch fixtures.'),
    );
  }
  return h(
    'section',
    { class: 'panel board', 'aria-labelledby': 'program-board-heading' },
    h(
      'div',
      { class: 'panel-head' },
      h('h2', { id: 'program-board-heading' }, 'Fixture tiles'),
      mayGroup() &&
        h(
          'button',
          {
            type: 'button',
            class: 'secondary',
            disabled: draft.selectedIds.length < 2,
            onClick: () => {
              try {
                openGroupDialog(draft.selectedIds.slice(), fixtures);
              } catch (error) {
                showError(error);
              }
            },
          },
          'Group selected',
        ),
      mayGroup() &&
        h(
          'button',
          {
            type: 'button',
            class: 'secondary',
            'aria-pressed': arranging ? 'true' : 'false',
            onClick: () => setArranging(!arranging),
          },
          arranging ? 'Done' : 'Arrange',
        ),
    ),
    arranging &&
      mayGroup() &&
      h(
        'p',
        { class: 'help' },
        'Drag a tile onto the left or right edge of another to place it beside, or onto its middle to group them.',
      ),
    h(TileBoard, {
      show: state.show,
      selectedIds: draft.selectedIds,
      releasedIds: draft.released,
      arranging: arranging && mayGroup(),
    }),
  );
}

/**
 * The tiles themselves. They depend on the show and on who is selected or released, not on levels,
 * so a fader drag passes them by.
 * @param {{ show: Show, selectedIds: string[], releasedIds: string[], arranging: boolean }} props
 */
function TileBoardView({ show, selectedIds, releasedIds, arranging }) {
  const { fixtures } = showTables(show);
  const layout = layoutOf(show);
  const selected = new Set(selectedIds);
  const released = new Set(releasedIds);
  const tile = (id) => {
    const fixture = fixtures.get(id);
    if (!fixture) return null;
    return h(Tile, {
      key: id,
      id,
      name: fixture.name,
      selected: selected.has(id),
      released: released.has(id),
      arranging,
      onDrop: dropOnTile,
    });
  };
  const loose = [];
  const groups = [];
  for (const entry of layout) {
    if (typeof entry === 'string') loose.push(entry);
    else groups.push(entry);
  }
  return h(
    'div',
    { class: 'tile-board' },
    groups.map((group) =>
      h(
        'div',
        { key: group.id, class: 'tile-group' },
        h(
          'button',
          { type: 'button', class: 'group-button', onClick: () => selectGroup(group.members) },
          group.name,
        ),
        h('ul', { class: 'tiles' }, group.members.map(tile)),
      ),
    ),
    loose.length > 0 && h('ul', { class: 'tiles' }, loose.map(tile)),
  );
}
const TileBoard = memo(TileBoardView);
