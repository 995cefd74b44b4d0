// "Fixture channels": the selection's channel controls, its colour tools, Include/Release and
// Defaults.
import { h } from 'preact';
import { state } from '../state/client_state.js';
import { adjust } from './draft_store.js';
import { buildControls, showTables } from './channel_controls.js';
import { ChannelRow } from './channel_row.js';
import { ColorPanel } from './color_panel.js';
import { colorTargets, hasColorTools } from './color_tools.js';
import { resetToDefaults, setReleased } from './program_actions.js';

/** @typedef {import('../../types.js').SceneDraft} SceneDraft */

/** @param {{ draft: SceneDraft }} props */
export function FadersPanel({ draft }) {
  const { fixtures } = showTables(state.show);
  const selectedIds = draft.selectedIds.filter((id) => fixtures.has(id));
  const { controls, hasAdvanced } = buildControls(
    state.show,
    draft.values,
    selectedIds,
    draft.showAdvancedChannels,
  );
  const targets = colorTargets(controls);
  const released = new Set(draft.released);
  const includedCount = selectedIds.filter((id) => !released.has(id)).length;
  const head = fixtures.get(selectedIds[0])?.name ?? 'No fixture selected';
  return h(
    'section',
    { class: 'panel faders-panel', 'aria-labelledby': 'faders-heading' },
    h('div', { class: 'panel-head' }, h('h2', { id: 'faders-heading' }, 'Fixture channels')),
    h(
      'p',
      { class: 'selection-head' },
      h('strong', null, head),
      selectedIds.length > 1 ? h('span', { class: 'muted' }, ` + ${selectedIds.length - 1} more`) : null,
    ),
    selectedIds.length > 0 &&
      h(
        'div',
        { class: 'include-row' },
        selectedIds.length > 1 &&
          h('p', { class: 'muted' }, `${includedCount} of ${selectedIds.length} included in scene`),
        includedCount < selectedIds.length &&
          h('button', { type: 'button', class: 'secondary', onClick: () => setReleased(false) }, 'Include'),
        includedCount > 0 &&
          h('button', { type: 'button', class: 'secondary', onClick: () => setReleased(true) }, 'Release'),
        h(
          'button',
          {
            type: 'button',
            class: 'secondary',
            title: 'Reset visible controls to profile defaults',
            onClick: () => resetToDefaults(controls),
          },
          'Defaults',
        ),
        hasAdvanced &&
          h(
            'button',
            {
              type: 'button',
              class: 'secondary',
              'aria-pressed': draft.showAdvancedChannels ? 'true' : 'false',
              onClick: () => adjust((d) => (d.showAdvancedChannels = !d.showAdvancedChannels)),
            },
            'Show advanced channels',
          ),
      ),
    hasColorTools(targets) && h(ColorPanel, { draft, targets }),
    h(
      'ul',
      { class: 'channel-list' },
      controls.map((control) =>
        h(ChannelRow, {
          key: control.key,
          control,
          selected: selectedIds.length,
          transitions: draft.channelTransitions,
        }),
      ),
    ),
  );
}
