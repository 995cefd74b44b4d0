// Operations on the saved scene as a whole.
import { h } from 'preact';
import { state } from '../state/client_state.js';
import { confirmDialog, openDialog } from '../shell/dialog.js';
import { showError, showNotice } from '../shell/notices.js';
import { MAX_SCENE_NAME, deleteScene, duplicateName, duplicateScene, moveScene } from './program_actions.js';

/** @typedef {import('../../types.js').SceneDraft} SceneDraft */

function openDuplicate() {
  openDialog({
    title: 'Duplicate scene',
    submitLabel: 'Create scene',
    body: h(
      'label',
      { class: 'field' },
      h('span', null, 'Scene name'),
      h('input', {
        name: 'name',
        type: 'text',
        maxLength: MAX_SCENE_NAME,
        value: duplicateName(),
        required: true,
      }),
    ),
    action: async (fields) => {
      await duplicateScene(String(fields.name ?? ''));
      showNotice('Scene copy created.');
    },
  });
}

/** @param {{ draft: SceneDraft }} props */
export function SceneManagement({ draft }) {
  if (draft.sceneId === null) return null;
  const scenes = Array.isArray(state.show?.scenes) ? state.show.scenes : [];
  const index = scenes.findIndex((scene) => scene.id === draft.sceneId);
  const move = (step) =>
    moveScene(step)
      .then(() => showNotice('Scene order updated.'))
      .catch(showError);
  return h(
    'section',
    { class: 'panel scene-management', 'aria-label': 'Scene management' },
    h('button', { type: 'button', class: 'secondary', onClick: openDuplicate }, 'Duplicate scene'),
    h(
      'button',
      { type: 'button', class: 'secondary', disabled: index <= 0, onClick: () => move(-1) },
      'Move earlier',
    ),
    h(
      'button',
      {
        type: 'button',
        class: 'secondary',
        disabled: index < 0 || index >= scenes.length - 1,
        onClick: () => move(1),
      },
      'Move later',
    ),
    h(
      'button',
      {
        type: 'button',
        class: 'danger',
        onClick: () =>
          confirmDialog(
            `Delete ${draft.name}?`,
            'This also removes any wall buttons assigned to the scene.',
            'Delete scene',
            async () => {
              await deleteScene();
              showNotice('Scene deleted.');
            },
          ),
      },
      'Delete scene',
    ),
  );
}
