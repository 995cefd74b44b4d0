// The one way a change reaches the show document: guarded (role, one at a time, base revision),
// checked with the show rules on a copy, then sent whole. A refused or failed update changes
// nothing locally.
import { state } from './client_state.js';
import { applyState } from './apply_state.js';
import { consoleRequest } from './console_request.js';
import { isEditorRole } from './route.js';
import { SHOW_KEY, writeJson } from './browser_storage.js';
import { clone } from '../../model/json.js';
import { validateShow } from '../../model/show_document.js';

/** @typedef {import('../../types.js').Show} Show */
/** @typedef {import('../../types.js').Scene} Scene */
/** @typedef {import('../../types.js').StateMessage} StateMessage */

export const EDITOR_REQUIRED = 'An editor or administrator is required.';
export const UPDATE_BUSY = 'A show update is in progress. Try again in a moment.';
export const SHOW_CHANGED = 'The show has changed. Reopen this editor and try again.';

/** @type {Promise<void> | null} */
let inFlight = null;
/** @type {((show: Show, revision: number) => StateMessage) | null} */
let localStore = null;

/**
 * Preview mode keeps the show in this browser: the callback stores it, gives it to the local
 * engine and returns the state to apply.
 * @param {(show: Show, revision: number) => StateMessage} store
 */
export function useLocalShowStore(store) {
  localStore = store;
}

/** Resolves once no show update is running. */
export async function showUpdateIdle() {
  while (inFlight) await inFlight.catch(() => {});
}

export const showUpdateRunning = () => inFlight !== null;

/**
 * @param {(show: Show) => void} mutate changes the copy in place
 * @param {number} [baseRevision]
 */
export function showUpdate(mutate, baseRevision = state.revision) {
  const role = state.mode === 'lan' ? state.user?.role : 'admin';
  if (!isEditorRole(role)) return Promise.reject(new Error(EDITOR_REQUIRED));
  if (inFlight) return Promise.reject(new Error(UPDATE_BUSY));
  if (baseRevision !== state.revision) return Promise.reject(new Error(SHOW_CHANGED));
  let show;
  try {
    show = clone(state.show);
    mutate(show);
    validateShow(show);
  } catch (error) {
    return Promise.reject(error);
  }
  const run = (async () => {
    if (state.mode === 'lan') {
      applyState(await consoleRequest('show', { method: 'PUT', body: { revision: baseRevision, show } }));
      return;
    }
    const revision = state.revision + 1;
    if (localStore) applyState(localStore(show, revision));
    else {
      writeJson(SHOW_KEY, { revision, show, liveGrid: state.liveGrid });
      applyState({ show, revision });
    }
  })();
  inFlight = run;
  return run.finally(() => {
    if (inFlight === run) inFlight = null;
  });
}

/**
 * Saves one scene: it replaces the scene with its id, or is added.
 * @param {Scene} scene @param {number} [baseRevision]
 */
export function saveScene(scene, baseRevision = state.revision) {
  return showUpdate((show) => {
    const scenes = Array.isArray(show.scenes) ? show.scenes : (show.scenes = []);
    const index = scenes.findIndex((entry) => entry?.id === scene.id);
    if (index >= 0) scenes[index] = clone(scene);
    else scenes.push(clone(scene));
  }, baseRevision);
}
