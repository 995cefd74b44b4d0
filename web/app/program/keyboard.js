// Ctrl+Z / Cmd+Z on Program undoes the last scene edit, outside text fields.
import { state, notify } from '../state/client_state.js';
import { isEditorRole } from '../state/route.js';
import { isDialogOpen } from '../shell/dialog.js';
import { markEdited } from './draft_store.js';
import { undoLast } from './scene_undo.js';

export function undoSceneEdit() {
  const draft = state.program;
  if (!draft || !undoLast(draft)) return;
  markEdited(draft);
  notify();
}

/** @param {KeyboardEvent} event */
export function onProgramKey(event) {
  if (state.page !== 'program' || state.screen !== 'frame' || isDialogOpen()) return;
  if (!(event.ctrlKey || event.metaKey) || event.shiftKey || event.altKey || event.key.toLowerCase() !== 'z')
    return;
  if (!isEditorRole(state.mode === 'lan' ? state.user?.role : 'admin')) return;
  const target = /** @type {HTMLElement | null} */ (event.target);
  if (target && (target.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(target.tagName))) {
    const input = /** @type {HTMLInputElement} */ (target);
    // Sliders and buttons-like inputs hold no text to undo.
    if (target.tagName !== 'INPUT' || !['range', 'color', 'checkbox', 'radio', 'button'].includes(input.type))
      return;
  }
  event.preventDefault();
  undoSceneEdit();
}
