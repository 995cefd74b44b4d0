// The Wall Triggers tab: which saved scene each wall-station button fires, and when it may.
import { h } from 'preact';
import { state } from '../state/client_state.js';
import { showUpdate } from '../state/show_update.js';
import { closeDialog, confirmDialog, openDialog } from '../shell/dialog.js';
import { showNotice } from '../shell/notices.js';
import { triggerAccessModes } from '../../model/show_document.js';
import { TRIGGER_KEY_MESSAGE, triggerKeyOf } from './settings_text.js';

/** @typedef {import('../../types.js').WallTrigger} WallTrigger */

/** @param {unknown} access */
const accessLabel = (access) =>
  (triggerAccessModes.find((mode) => mode.id === access) ?? triggerAccessModes[0]).label;

/** @param {WallTrigger} trigger */
function askRemove(trigger) {
  confirmDialog(
    `Remove ${trigger.key}?`,
    'The wall button will need a new assignment before it can fire a scene.',
    'Remove assignment',
    async () => {
      await showUpdate((show) => {
        show.triggers = show.triggers.filter((entry) => entry.key !== trigger.key);
      });
      showNotice('Assignment removed.');
    },
  );
}

/** @param {WallTrigger} [trigger] */
function editTrigger(trigger) {
  const scenes = Array.isArray(state.show?.scenes) ? state.show.scenes : [];
  const revision = state.revision;
  openDialog({
    title: trigger ? 'Edit wall button' : 'Assign wall button',
    submitLabel: 'Save assignment',
    body: h(
      'div',
      { class: 'fields' },
      h(
        'label',
        { class: 'field' },
        h('span', null, 'Button key'),
        h('input', {
          name: 'key',
          maxLength: 40,
          required: true,
          placeholder: 'e.g. house-up',
          defaultValue: trigger?.key ?? '',
        }),
      ),
      h(
        'label',
        { class: 'field' },
        h('span', null, 'Scene to fire'),
        h(
          'select',
          { name: 'sceneId' },
          scenes.map((scene) =>
            h(
              'option',
              { key: scene.id, value: scene.id, selected: scene.id === trigger?.sceneId },
              scene.name,
            ),
          ),
        ),
      ),
      h(
        'label',
        { class: 'field' },
        h('span', null, 'Accept input'),
        h(
          'select',
          { name: 'access' },
          triggerAccessModes.map((mode) =>
            h(
              'option',
              { key: mode.id, value: mode.id, selected: mode.id === (trigger?.access ?? 'always') },
              mode.label,
            ),
          ),
        ),
      ),
      h('p', { class: 'help' }, 'Use lowercase letters, numbers and dashes.'),
    ),
    extraButtons: trigger
      ? [{ label: 'Remove assignment', danger: true, action: () => (closeDialog(), askRemove(trigger)) }]
      : [],
    action: async (fields) => {
      const key = triggerKeyOf(String(fields.key));
      if (key === null) throw new Error(TRIGGER_KEY_MESSAGE);
      const entry = { key, sceneId: String(fields.sceneId), access: String(fields.access) };
      await showUpdate((show) => {
        const list = Array.isArray(show.triggers) ? show.triggers : [];
        show.triggers = trigger
          ? list.map((existing) => (existing.key === trigger.key ? entry : existing))
          : [...list, entry];
      }, revision);
      showNotice('Wall button assigned.');
    },
  });
}

function stationLine() {
  if (state.mode !== 'lan') return 'Wall station requests run on the LAN console.';
  return state.triggerEnabled
    ? 'Station key configured on the LAN console.'
    : 'Set PELLORA_TRIGGER_KEY on the console to enable the endpoint.';
}

export function TriggersTab() {
  const scenes = Array.isArray(state.show?.scenes) ? state.show.scenes : [];
  const triggers = Array.isArray(state.show?.triggers) ? state.show.triggers : [];
  const sceneName = (id) => scenes.find((scene) => scene.id === id)?.name ?? '';
  return h(
    'section',
    { class: 'panel', 'aria-labelledby': 'triggers-heading' },
    h(
      'div',
      { class: 'panel-head' },
      h('h2', { id: 'triggers-heading' }, 'Wall triggers'),
      h(
        'button',
        { type: 'button', class: 'secondary', disabled: scenes.length === 0, onClick: () => editTrigger() },
        'Assign button',
      ),
    ),
    h(
      'p',
      { class: 'muted' },
      'Assign a wall-station button to a saved scene. On the LAN console it sends a POST to /api/triggers/<button> using the station’s bearer key.',
    ),
    h(
      'p',
      { class: 'muted' },
      'Signed-in inputs require an individual booth account. Unlocked inputs also work during shared PIN or open Operator sessions and pause when the booth is locked.',
    ),
    h('p', { class: 'muted small' }, stationLine()),
    triggers.length
      ? h(
          'ul',
          { class: 'settings-list', 'aria-label': 'Wall buttons' },
          triggers.map((trigger) =>
            h(
              'li',
              { class: 'settings-row', key: trigger.key },
              h(
                'div',
                null,
                h('strong', null, trigger.key),
                h(
                  'span',
                  { class: 'muted' },
                  `${sceneName(trigger.sceneId)} · ${accessLabel(trigger.access)}`,
                ),
              ),
              h(
                'button',
                {
                  type: 'button',
                  class: 'secondary',
                  'aria-label': `Edit ${trigger.key}`,
                  onClick: () => editTrigger(trigger),
                },
                'Edit',
              ),
            ),
          ),
        )
      : h(
          'div',
          { class: 'empty' },
          h('p', null, h('strong', null, 'No button assignments')),
          h('p', null, 'Create a scene, then assign it to a button name.'),
        ),
  );
}
