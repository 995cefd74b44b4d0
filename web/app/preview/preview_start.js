// Preview mode: the show lives in this browser and a local engine stands in for the console.
import { state, update } from '../state/client_state.js';
import { applyState } from '../state/apply_state.js';
import { PREVIEW_LIVE_GRID_KEY, SHOW_KEY, readJson, readText } from '../state/browser_storage.js';
import { sampleShow } from '../../model/builtins.js';
import { validateShow } from '../../model/show_document.js';
import { navigate, routeFromAddress } from '../shell/navigation.js';
import { showNotice } from '../shell/notices.js';
import { useLocalEngine } from '../live/live_actions.js';

/** @param {any} grid */
const isGrid = (grid) => grid && Number.isFinite(grid.version) && Array.isArray(grid.order);

export function loadStoredShow() {
  let show = null;
  let revision = 1;
  let liveGrid = { version: 0, order: [] };
  const storedGrid = readJson(PREVIEW_LIVE_GRID_KEY);
  if (isGrid(storedGrid)) liveGrid = /** @type {any} */ (storedGrid);
  const text = readText(SHOW_KEY);
  if (text !== null) {
    try {
      const record = JSON.parse(text);
      validateShow(record.show);
      show = record.show;
      revision = Number.isInteger(record.revision) ? record.revision : 1;
      if (isGrid(record.liveGrid) && record.liveGrid.version > liveGrid.version) liveGrid = record.liveGrid;
    } catch {
      showNotice('The saved preview show could not be loaded.', true);
      show = null;
    }
  }
  return { show: show ?? sampleShow(), revision, liveGrid };
}

export async function startPreview() {
  const loaded = loadStoredShow();
  let sequence = 0;
  let playback = { activeId: null, audition: false, auditionId: null, master: 100, blackout: false, armed: false, fadeUntil: null, meterValues: {}, cue: null, sequence: 0 };
  const fire = (id) => {
    const scene = (loaded.show.scenes ?? []).find((entry) => entry.id === id);
    if (!scene) throw new Error('That scene was not found.');
    return { activeId: id, fadeUntil: Date.now() + (scene.fade ?? 0) * 1000 };
  };
  useLocalEngine((action) => {
    if (action.type === 'fire') playback = { ...playback, ...fire(action.sceneId) };
    else if (action.type === 'master') playback = { ...playback, master: action.value };
    else if (action.type === 'blackout') playback = { ...playback, blackout: !!action.value };
    playback.sequence = ++sequence;
    return { revision: state.revision, playback };
  });
  if ((loaded.show.scenes ?? []).some((scene) => scene.id === 'walk-in')) playback = { ...playback, activeId: 'walk-in' };
  update({ screen: 'frame', connected: true });
  applyState({ show: loaded.show, revision: loaded.revision, liveGrid: loaded.liveGrid, playback, output: null, liveController: null });
  await navigate(routeFromAddress(), { replace: true });
}
