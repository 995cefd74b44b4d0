// Fixture tiles grouped as the show's fixture layout orders them. A tile shows the fixture's
// colour in the draft's cue; clicking selects it alone, Shift adds or removes it.
import { h } from 'preact';
import { memo } from 'preact/compat';
import { state } from '../state/client_state.js';
import { effectiveLayout } from '../../model/fixture_layout.js';
import { fixtureLevels } from '../../model/fixture_levels.js';
import { fixtureDisplay } from '../live/fixture_display.js';
import { adjust } from './draft_store.js';
import { setReleased, showTables } from './program_actions.js';

/** @param {string} id @param {boolean} extend */
export function selectFixture(id, extend) {
  adjust((draft) => {
    if (!extend) draft.selectedIds = [id];
    else if (!draft.selectedIds.includes(id)) draft.selectedIds = [...draft.selectedIds, id];
    else if (draft.selectedIds.length > 1) draft.selectedIds = draft.selectedIds.filter((selected) => selected !== id);
  });
}

/** @param {string[]} ids */
const selectGroup = (ids) => adjust((draft) => (draft.selectedIds = ids.slice()));

/** @param {{ id: string, name: string, color: string, brightness: number, selected: boolean, released: boolean }} props */
function TileView({ id, name, color, brightness, selected, released }) {
  return h(
    'li',
    { class: `tile${selected ? ' selected' : ''}${released ? ' released' : ''}` },
    h(
      'button',
      { type: 'button', class: 'tile-select', 'aria-pressed': selected ? 'true' : 'false', onClick: (event) => selectFixture(id, event.shiftKey) },
      h('span', { class: 'tile-lamp', style: { background: released ? 'transparent' : color, opacity: released ? 1 : 0.25 + (0.75 * brightness) / 100 }, 'aria-hidden': 'true' }),
      h('span', { class: 'tile-name' }, name),
    ),
    h(
      'button',
      { type: 'button', class: 'tile-release', 'aria-label': `${released ? 'Include' : 'Release'} ${name}`, title: released ? 'Released' : 'Included', onClick: () => setReleased(!released, [id]) },
      released ? 'Released' : 'Included',
    ),
  );
}
const Tile = memo(TileView);

/** @param {{ draft: any }} props */
export function FixtureTiles({ draft }) {
  const { fixtures, profiles } = showTables(state.show);
  if (fixtures.size === 0) {
    return h(
      'section',
      { class: 'panel board', 'aria-label': 'Fixture tiles' },
      h('p', null, h('strong', null, 'Nothing patched')),
      h('p', { class: 'muted' }, 'A Senior Editor or administrator can patch fixtures.'),
    );
  }
  const selected = new Set(draft.selectedIds);
  const released = new Set(draft.released);
  const tile = (id) => {
    const fixture = fixtures.get(id);
    if (!fixture) return null;
    const profile = profiles.get(fixture.profileId);
    const look = fixtureDisplay(profile, fixtureLevels(state.show, fixture, draft.values), 100, false);
    return h(Tile, { key: id, id, name: fixture.name, color: look.color, brightness: look.brightness, selected: selected.has(id), released: released.has(id) });
  };
  const loose = [];
  const groups = [];
  for (const entry of effectiveLayout(state.show)) {
    if (typeof entry === 'string') loose.push(entry);
    else groups.push(entry);
  }
  return h(
    'section',
    { class: 'panel board', 'aria-labelledby': 'program-board-heading' },
    h('div', { class: 'panel-head' }, h('h2', { id: 'program-board-heading' }, 'Fixture tiles')),
    groups.map((group) =>
      h(
        'div',
        { key: group.id, class: 'tile-group' },
        h('button', { type: 'button', class: 'group-button', onClick: () => selectGroup(group.members) }, group.name),
        h('ul', { class: 'tiles' }, group.members.map(tile)),
      ),
    ),
    loose.length > 0 && h('ul', { class: 'tiles' }, loose.map(tile)),
  );
}
