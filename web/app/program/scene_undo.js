// Scene undo: entries for the page's life, at most 40, each holding the draft as it was before an
// edit. A drag on one control within 900 ms of its previous step is the same edit.
import { restoreSnapshot, undoSnapshot } from './scene_draft.js';

/** @typedef {import('../../types.js').SceneDraft} SceneDraft */

export const UNDO_LIMIT = 40;
export const EDIT_GROUP_MS = 900;

/** @type {ReturnType<typeof undoSnapshot>[]} */
let entries = [];

/**
 * Records the draft before an edit unless the edit continues the previous one.
 * @param {SceneDraft} draft @param {string | null} group @param {number} now
 */
export function recordEdit(draft, group, now) {
  const continues = group !== null && group === draft.editGroup && now - draft.lastEditAt <= EDIT_GROUP_MS;
  draft.editGroup = group;
  draft.lastEditAt = now;
  if (continues) return false;
  entries.push(undoSnapshot(draft));
  if (entries.length > UNDO_LIMIT) entries = entries.slice(entries.length - UNDO_LIMIT);
  return true;
}

/** Restores the draft's last entry; false when it has none. @param {SceneDraft} draft */
export function undoLast(draft) {
  for (let index = entries.length - 1; index >= 0; index -= 1) {
    if (entries[index].sceneKey !== draft.id) continue;
    const [entry] = entries.splice(index, 1);
    restoreSnapshot(draft, entry);
    draft.editGroup = null;
    return true;
  }
  return false;
}

/** @param {string} sceneKey */
export const canUndo = (sceneKey) => entries.some((entry) => entry.sceneKey === sceneKey);

/** Forgets the entries of scenes another device changed. @param {Set<string>} sceneKeys */
export function dropScenes(sceneKeys) {
  entries = entries.filter((entry) => !sceneKeys.has(entry.sceneKey));
}

export function clearUndo() {
  entries = [];
}

export const undoEntryCount = (sceneKey) => entries.filter((entry) => entry.sceneKey === sceneKey).length;
