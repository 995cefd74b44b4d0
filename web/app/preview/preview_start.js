// Preview mode: the show lives in this browser's storage and the browser playback engine stands in
// for the console. Two tabs converge on the higher show revision through storage events.
import { state, update, notify } from '../state/client_state.js';
import { applyState } from '../state/apply_state.js';
import { PREVIEW_LIVE_GRID_KEY, SHOW_KEY, readJson, readText, writeJson } from '../state/browser_storage.js';
import { validateShow } from '../../model/show_document.js';
import { useLocalPreview } from '../state/stage_preview_poll.js';
import { demoShow } from '../../engine/demo_show.js';
import { PlaybackEngine } from '../../engine/playback_engine.js';
import { navigate, routeFromAddress } from '../shell/navigation.js';
import { showNotice } from '../shell/notices.js';
import { useLocalEngine } from '../state/live_actions.js';
import { useLocalShowStore } from '../state/show_update.js';

/** @typedef {import('../../types.js').Show} Show */
/** @typedef {import('../../types.js').LiveGrid} LiveGrid */

/** @param {any} grid @returns {grid is LiveGrid} */
const isGrid = (grid) => !!grid && Number.isFinite(grid.version) && Array.isArray(grid.order);

/**
 * The stored preview show, or the demonstration show when there is none or it cannot be read.
 * @returns {{ show: Show, revision: number, liveGrid: LiveGrid, failed: boolean }}
 */
export function loadStoredShow() {
  /** @type {LiveGrid} */
  let liveGrid = { version: 0, order: [] };
  const storedGrid = readJson(PREVIEW_LIVE_GRID_KEY);
  if (isGrid(storedGrid)) liveGrid = storedGrid;
  const text = readText(SHOW_KEY);
  if (text === null) return { show: demoShow(), revision: 1, liveGrid, failed: false };
  try {
    const record = JSON.parse(text);
    validateShow(record.show);
    if (isGrid(record.liveGrid) && record.liveGrid.version > liveGrid.version) liveGrid = record.liveGrid;
    return {
      show: record.show,
      revision: Number.isInteger(record.revision) ? record.revision : 1,
      liveGrid,
      failed: false,
    };
  } catch {
    return { show: demoShow(), revision: 1, liveGrid, failed: true };
  }
}

export async function startPreview() {
  const loaded = loadStoredShow();
  if (loaded.failed) showNotice('The saved preview show could not be loaded.', true);
  let cueTimer = 0;
  const publish = () => applyState({ revision: state.revision, playback: engine.snapshot() });
  const startsWith = (loaded.show.scenes ?? []).some((scene) => scene.id === 'walk-in') ? 'walk-in' : null;
  const engine = new PlaybackEngine(loaded.show, {
    activeId: startsWith,
    onCueChange: () => publish(),
    setCueTimer: (delay) => {
      clearTimeout(cueTimer);
      if (delay !== null) cueTimer = setTimeout(() => engine.runCueTimer(), delay);
    },
  });
  useLocalEngine((action) => {
    engine.control(action);
    return { revision: state.revision, playback: engine.snapshot() };
  });
  useLocalShowStore((show, revision) => {
    engine.setShow(show);
    writeJson(SHOW_KEY, { revision, show, liveGrid: state.liveGrid });
    return { show, revision, playback: engine.snapshot() };
  });
  update({ screen: 'frame', connected: true });
  applyState({
    show: loaded.show,
    revision: loaded.revision,
    liveGrid: loaded.liveGrid,
    playback: engine.snapshot(),
    output: null,
    liveController: null,
  });
  if (readText(SHOW_KEY) === null)
    writeJson(SHOW_KEY, { revision: loaded.revision, show: loaded.show, liveGrid: loaded.liveGrid });
  useLocalPreview(() => ({ show: state.show, ...engine.livePreviewSample() }));

  window.addEventListener('storage', (event) => {
    if (event.key === SHOW_KEY) {
      const next = loadStoredShow();
      if (next.failed) return;
      if (next.revision > state.revision) {
        engine.setShow(next.show);
        applyState({ show: next.show, revision: next.revision, playback: engine.snapshot() });
      }
      if (next.liveGrid.version > state.liveGrid.version) {
        state.liveGrid = next.liveGrid;
        notify();
      }
    } else if (event.key === PREVIEW_LIVE_GRID_KEY) {
      const grid = readJson(PREVIEW_LIVE_GRID_KEY);
      if (isGrid(grid) && grid.version > state.liveGrid.version) {
        state.liveGrid = grid;
        notify();
      }
    }
  });
  await navigate(routeFromAddress(), { replace: true });
}
