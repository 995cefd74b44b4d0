// The draft saves itself 600 ms after the last edit. One save runs at a time; a save never
// overwrites a scene another editor changed since this draft loaded it, and a conflict on the
// show revision alone is retried once after reloading the console's state.
import { state, notify } from '../state/client_state.js';
import { applyState } from '../state/apply_state.js';
import { consoleRequest } from '../state/console_request.js';
import { saveScene, showUpdateIdle } from '../state/show_update.js';
import { deepEqual } from '../../model/json.js';
import { copyName, draftFromScene, findScene, sceneRecord } from './scene_draft.js';
import { onEdit, replaceDraft } from './draft_store.js';

/** @typedef {import('../../types.js').SceneDraft} SceneDraft */

export const SAVE_DELAY_MS = 600;
export const CONFLICT = 'Another editor changed this scene. Choose which version to keep.';
export const SAVE_FAILED = 'Could not save this scene.';
export const COPY_CREATED = 'Scene copy created.';

let timer = 0;
/** @type {Promise<void> | null} */
let running = null;

onEdit(() => scheduleSave());

export function scheduleSave() {
  clearTimeout(timer);
  timer = setTimeout(() => {
    timer = 0;
    saveDraft();
  }, SAVE_DELAY_MS);
}

/** @param {unknown} error */
const messageOf = (error) => (error instanceof Error && error.message ? error.message : SAVE_FAILED);

async function reloadState() {
  if (state.mode === 'lan') applyState(await consoleRequest('state'));
}

/** @param {SceneDraft} draft */
async function saveLoop(draft) {
  let retried = false;
  while (state.program === draft && draft.dirty && !draft.conflict) {
    await showUpdateIdle();
    if (state.program !== draft) return;
    const editNumber = draft.editNumber;
    let record;
    try {
      record = sceneRecord(draft);
    } catch (error) {
      draft.error = messageOf(error);
      return;
    }
    const shown = findScene(state.show, draft.id);
    if (deepEqual(record, shown)) {
      settle(draft, record, editNumber);
      if (draft.dirty) continue;
      return;
    }
    if (!deepEqual(shown ?? null, draft.savedScene ?? null)) {
      draft.error = CONFLICT;
      draft.conflict = true;
      draft.deletedElsewhere = shown === undefined;
      return;
    }
    // The console's answer arrives as a new show before this save returns; this tells it apart
    // from another editor's change, so the scene keeps its undo entries.
    draft.sending = record;
    try {
      await saveScene(record, state.revision);
    } catch (error) {
      draft.sending = null;
      if (/** @type {{ status?: number }} */ (error)?.status === 409 && !retried) {
        retried = true;
        try {
          await reloadState();
        } catch (reloadError) {
          draft.error = messageOf(reloadError);
          return;
        }
        continue;
      }
      draft.error = messageOf(error);
      return;
    }
    draft.sending = null;
    draft.savedScene = record;
    const after = findScene(state.show, draft.id);
    if (!deepEqual(after, record)) {
      if (draft.editNumber !== editNumber) continue;
      if (after && state.program === draft)
        replaceDraft(draftFromScene(state, after, draft.selectedIds, draft.cueIndex, draft));
      return;
    }
    settle(draft, record, editNumber);
  }
}

/** The draft now matches the saved scene; it stays dirty only for edits made meanwhile. */
function settle(draft, record, editNumber) {
  draft.savedScene = record;
  draft.sceneId = draft.id;
  draft.revision = state.revision;
  draft.error = null;
  draft.conflict = false;
  draft.dirty = draft.editNumber !== editNumber;
}

/** Runs the save loop now unless one is running; resolves when the draft's saving has ended. */
export function saveDraft() {
  const draft = state.program;
  if (!draft) return Promise.resolve();
  if (running) return running;
  clearTimeout(timer);
  const run = saveLoop(draft).finally(() => {
    running = null;
    notify();
  });
  running = run;
  notify();
  return run;
}

/** Completes pending edits before something leaves the draft; a failure stays on the draft. */
export async function flushDraft() {
  if (running) await running;
  const draft = state.program;
  if (draft && draft.dirty && !draft.conflict) await saveDraft();
  await showUpdateIdle();
}

export const saveRunning = () => running !== null;

/** "Retry save". */
export function retrySave() {
  const draft = state.program;
  if (!draft) return Promise.resolve();
  draft.error = null;
  notify();
  return saveDraft();
}

/** "Use saved version": the show's copy replaces the draft. */
export function useSavedVersion() {
  const draft = state.program;
  const scene = draft ? findScene(state.show, draft.id) : undefined;
  if (!draft || !scene) return false;
  replaceDraft(draftFromScene(state, scene, draft.selectedIds, draft.cueIndex, draft));
  return true;
}

/**
 * "Keep my edit as a copy": the draft becomes a new scene, leaving the conflicting one alone.
 * @param {(prefix: string) => string} newId
 */
export async function keepAsCopy(newId) {
  const draft = state.program;
  if (!draft) return;
  const copy = { ...draft, id: newId('scene'), name: copyName(draft.name) };
  const record = sceneRecord(copy);
  await showUpdateIdle();
  await saveScene(record);
  const saved = findScene(state.show, record.id);
  if (saved) replaceDraft(draftFromScene(state, saved, draft.selectedIds, draft.cueIndex, draft));
}
