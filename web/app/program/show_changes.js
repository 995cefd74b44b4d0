// What a new show from the console means for the draft: scenes changed elsewhere lose their undo
// entries, an unedited draft follows the saved scene, and the selection keeps only patched
// fixtures.
import { state, subscribe } from '../state/client_state.js';
import { arrayField, deepEqual } from '../../model/json.js';
import { draftFromScene, findScene, keepSelection } from './scene_draft.js';
import { dropScenes } from './scene_undo.js';
import { observePlayback } from './audition.js';

/** @typedef {import('../../types.js').Show} Show */

/** @type {Show | null} */
let seenShow = null;

/** Ids of scenes whose record differs between the two shows. @param {Show} before @param {Show} after */
export function changedScenes(before, after) {
  const old = new Map((arrayField(before, 'scenes') ?? []).map((scene) => [scene?.id, scene]));
  const changed = new Set();
  for (const scene of arrayField(after, 'scenes') ?? []) {
    if (!deepEqual(old.get(scene?.id), scene)) changed.add(scene?.id);
    old.delete(scene?.id);
  }
  for (const id of old.keys()) changed.add(id);
  return changed;
}

function onStateChange() {
  observePlayback();
  if (state.show === seenShow) return;
  const before = seenShow;
  seenShow = state.show;
  const draft = state.program;
  if (!state.show) {
    state.program = null;
    return;
  }
  if (before) {
    const changed = changedScenes(before, state.show);
    // The draft's own save arrives here too; its entries stay.
    const shown = draft ? findScene(state.show, draft.id) : undefined;
    if (draft && (deepEqual(shown, draft.savedScene) || deepEqual(shown, draft.sending)))
      changed.delete(draft.id);
    dropScenes(changed);
  }
  if (!draft) return;
  draft.selectedIds = keepSelection(state.show, draft.selectedIds);
  if (draft.dirty || draft.revision === state.revision) return;
  const scene = findScene(state.show, draft.id);
  if (scene) state.program = draftFromScene(state, scene, draft.selectedIds, draft.cueIndex, draft);
  else if (draft.sceneId !== null) state.program = null;
  else draft.revision = state.revision;
}

subscribe(onStateChange);
