// Every change to the show document that is not a single scene goes through here: one update at a
// time, based on the revision the editor drew from, checked with the show rules before anything is
// sent, so a refused change leaves the show as it was.
import { state } from './client_state.js';
import { applyState } from './apply_state.js';
import { consoleRequest } from './console_request.js';
import { isEditorRole } from './route.js';
import { clone } from '../../model/json.js';
import { validateShow } from '../../model/show_document.js';
import { checkLockedPositions } from '../../model/map_edits.js';

export const EDITOR_REQUIRED = 'An editor or administrator is required.';
export const UPDATE_RUNNING = 'A show update is in progress. Try again in a moment.';
export const SHOW_CHANGED = 'The show has changed. Reopen this editor and try again.';

/** @type {Promise<unknown> | null} */
let running = null;

/**
 * Preview mode keeps the show in this browser; the preview start-up registers how a new show is
 * stored and played there.
 * @type {((record: { show: any, revision: number, liveGrid: { version: number, order: string[] } }) => void) | null}
 */
let previewStore = null;

/** @param {typeof previewStore} store */
export function setPreviewShowStore(store) {
  previewStore = store;
}

const currentRole = () => (state.mode === 'lan' ? state.user?.role : 'admin');

/** Resolves once no show update is in flight, whatever its outcome. */
export async function showUpdateSettled() {
  while (running) await running.catch(() => {});
}

/**
 * Runs `work` as the one show update in flight.
 * @template T @param {() => Promise<T>} work @returns {Promise<T>}
 */
export async function exclusiveShowChange(work) {
  if (!isEditorRole(currentRole())) throw new Error(EDITOR_REQUIRED);
  if (running) throw new Error(UPDATE_RUNNING);
  const task = work();
  running = task;
  try {
    return await task;
  } finally {
    if (running === task) running = null;
  }
}

/**
 * Stores a whole new show record in preview mode the way the console would: the next revision, and
 * the Live order given (or the current one).
 * @param {any} show @param {{ version: number, order: string[] }} [liveGrid]
 */
export function storePreviewShow(show, liveGrid = state.liveGrid) {
  if (!previewStore) throw new Error('The console could not complete the request.');
  previewStore({ show, revision: state.revision + 1, liveGrid });
}

/**
 * @param {(show: any) => any} mutate changes the copy in place, or returns the new show
 * @param {number} [baseRevision] the revision the change was drawn from
 */
export function updateShow(mutate, baseRevision = state.revision) {
  if (!isEditorRole(currentRole())) return Promise.reject(new Error(EDITOR_REQUIRED));
  if (running) return Promise.reject(new Error(UPDATE_RUNNING));
  if (baseRevision !== state.revision) return Promise.reject(new Error(SHOW_CHANGED));
  return exclusiveShowChange(async () => {
    const copy = clone(state.show);
    const returned = mutate(copy);
    const next = returned === undefined ? copy : returned;
    validateShow(next);
    if (state.mode === 'lan') {
      applyState(await consoleRequest('show', { method: 'PUT', body: { revision: state.revision, show: next } }));
      return;
    }
    const locked = checkLockedPositions(state.show, next);
    if (locked) throw new Error(locked);
    storePreviewShow(next);
  });
}
