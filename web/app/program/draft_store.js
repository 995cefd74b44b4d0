// Where the scene draft lives and how it changes: every edit records undo, marks the draft dirty
// and restarts the save timer, so that no screen element has to remember to do so.
import { state, notify } from '../state/client_state.js';
import { draftFromScene, findScene, newDraft } from './scene_draft.js';
import { recordEdit } from './scene_undo.js';

/** @typedef {import('../../types.js').SceneDraft} SceneDraft */

/** @type {Set<(draft: SceneDraft) => void>} */
const editListeners = new Set();

/** Called after every edit (the save timer, the audition). @param {(draft: SceneDraft) => void} listener */
export function onEdit(listener) {
  editListeners.add(listener);
}

/** The draft, made when there is none yet. */
export function currentDraft() {
  if (!state.program) state.program = newDraft(state, []);
  return state.program;
}

/**
 * Applies one edit to the draft.
 * @param {(draft: SceneDraft) => void} change
 * @param {string | null} [group] a key shared by the steps of one drag
 */
export function edit(change, group = null) {
  const draft = currentDraft();
  recordEdit(draft, group, Date.now());
  change(draft);
  markEdited(draft);
}

/** @param {SceneDraft} draft */
export function markEdited(draft) {
  draft.dirty = true;
  draft.editNumber += 1;
  draft.error = null;
  draft.conflict = false;
  draft.deletedElsewhere = false;
  for (const listener of editListeners) listener(draft);
  notify();
}

/** Changes that are not edits of the scene (selection, tool settings). @param {(draft: SceneDraft) => void} change */
export function adjust(change) {
  change(currentDraft());
  notify();
}

/** @param {SceneDraft} draft */
export function replaceDraft(draft) {
  state.program = draft;
  notify();
}

/** Opens a saved scene, keeping the selection. @param {string} sceneId @param {number} [cueIndex] */
export function openScene(sceneId, cueIndex = 0) {
  const scene = findScene(state.show, sceneId);
  if (!scene) return false;
  const previous = state.program;
  replaceDraft(draftFromScene(state, scene, previous?.selectedIds ?? [], cueIndex, previous));
  return true;
}

/** A new scene, keeping the selection. */
export function startNewScene() {
  const previous = state.program;
  const draft = newDraft(state, previous?.selectedIds ?? []);
  if (previous) {
    draft.wheelMemory = previous.wheelMemory;
    draft.showAdvancedChannels = previous.showAdvancedChannels;
  }
  replaceDraft(draft);
}
