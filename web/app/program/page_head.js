// Program's heading: the save status with its recovery buttons, auditioning and undo.
import { h } from 'preact';
import { CONFLICT, COPY_CREATED, keepAsCopy, retrySave, saveRunning, useSavedVersion } from './save_loop.js';
import { anyAudition, auditioning, endAudition, startAudition } from './audition.js';
import { canUndo } from './scene_undo.js';
import { undoSceneEdit } from './keyboard.js';
import { showError, showNotice } from '../shell/notices.js';
import { randomId } from '../../model/object_ids.js';

/** @typedef {import('../../types.js').SceneDraft} SceneDraft */

export const UNDO_TITLE = 'Undo scene edit (Ctrl+Z / ⌘Z)';

/** @param {SceneDraft} draft */
export function saveStatus(draft) {
  if (draft.error) return draft.error;
  if (draft.dirty || saveRunning()) return 'Saving…';
  return draft.sceneId ? 'Saved' : 'Saves automatically';
}

/** @param {{ draft: SceneDraft }} props */
export function PageHead({ draft }) {
  const mine = auditioning();
  const running = anyAudition();
  const conflict = draft.conflict && draft.error === CONFLICT;
  return h(
    'header',
    { class: 'page-head program-head' },
    h('div', null, h('h1', null, 'Program'), h('p', { class: 'muted' }, 'Build a scene in the sanctuary.')),
    h(
      'div',
      { class: 'page-actions' },
      h('p', { class: `save-status${draft.error ? ' save-error' : ''}`, role: 'status' }, saveStatus(draft)),
      draft.error &&
        !draft.conflict &&
        h(
          'button',
          { type: 'button', class: 'secondary', onClick: () => retrySave().catch(showError) },
          'Retry save',
        ),
      conflict &&
        !draft.deletedElsewhere &&
        h(
          'button',
          { type: 'button', class: 'secondary', onClick: () => useSavedVersion() },
          'Use saved version',
        ),
      conflict &&
        h(
          'button',
          {
            type: 'button',
            class: 'primary',
            onClick: () =>
              keepAsCopy(randomId)
                .then(() => showNotice(COPY_CREATED))
                .catch(showError),
          },
          'Keep my edit as a copy',
        ),
      h(
        'button',
        {
          type: 'button',
          class: `secondary${mine ? ' on' : ''}`,
          'aria-pressed': mine ? 'true' : 'false',
          onClick: () => (running ? endAudition() : startAudition()).catch(showError),
        },
        running ? 'End Audition' : 'Audition',
      ),
      h(
        'button',
        {
          type: 'button',
          class: 'secondary',
          title: UNDO_TITLE,
          disabled: !canUndo(draft.id),
          onClick: undoSceneEdit,
        },
        'Undo',
      ),
    ),
  );
}
