// The draft outlives screens but not the page: it is saved when the page hides, when the browser
// comes back online or the event stream returns, before navigation and sign-out, and leaving with
// unsaved edits asks first.
import { state, subscribe, notify } from '../state/client_state.js';
import { setEditorHooks } from '../shell/navigation.js';
import { findScene, selectCue } from './scene_draft.js';
import { flushDraft, saveDraft } from './save_loop.js';
import { openScene } from './draft_store.js';
import { auditioning, endAudition, forgetAudition } from './audition.js';

const pending = () => !!state.program && state.program.dirty && !state.program.conflict;

let wasConnected = state.connected;
subscribe(() => {
  if (state.connected && !wasConnected && pending()) saveDraft();
  if (!state.connected || state.screen !== 'frame') forgetAudition();
  wasConnected = state.connected;
});

window.addEventListener('visibilitychange', () => {
  if (document.visibilityState === 'hidden' && pending()) saveDraft();
});
window.addEventListener('online', () => {
  if (pending()) saveDraft();
});
window.addEventListener('beforeunload', (event) => {
  if (!state.program?.dirty) return;
  if (pending()) saveDraft();
  event.preventDefault();
  event.returnValue = '';
});

setEditorHooks({
  flush: () => flushDraft(),
  /** @param {string} page @param {Record<string, string>} params */
  arrive: async (page, params) => {
    if (page !== 'program') {
      if (auditioning()) await endAudition().catch(() => {});
      forgetAudition();
      return;
    }
    const sceneId = params.scene;
    if (!sceneId || !findScene(state.show, sceneId)) return;
    const cue = Number(params.cue);
    const cueIndex = Number.isInteger(cue) && cue >= 1 ? cue - 1 : 0;
    const draft = state.program;
    if (draft && draft.id === sceneId) {
      // The same scene keeps its draft, unsaved edits included; only the cue changes.
      if (draft.cueIndex !== cueIndex && cueIndex < draft.cues.length) {
        selectCue(draft, cueIndex);
        notify();
      }
      return;
    }
    if (auditioning() && draft?.id !== sceneId) await endAudition().catch(() => {});
    openScene(sceneId, cueIndex);
  },
});
