// Moving a scene card on Live: the console keeps the order in "lan"; preview keeps it in the
// browser. A move started on an older show revision is dropped rather than applied to a new grid.
import { state, notify } from '../state/client_state.js';
import { applyLiveMove, mergeLiveOrder, sceneIds } from '../../model/live_order.js';
import { consoleRequest } from '../state/console_request.js';
import { PREVIEW_LIVE_GRID_KEY, writeJson } from '../state/browser_storage.js';

export const liveOrder = (current = state) => mergeLiveOrder(sceneIds(current.show), current.liveGrid.order);

/** @param {number} revisionAtStart */
export const mayArrange = (revisionAtStart = state.revision) =>
  state.page === 'live' && state.connected && liveOrder().length > 1 && revisionAtStart === state.revision;

/**
 * @param {{ source: string, target: string, position: 'before' | 'after' }} move
 * @param {number} revisionAtStart
 */
export async function moveCard(move, revisionAtStart) {
  if (!mayArrange(revisionAtStart)) return;
  if (state.mode === 'lan') {
    const reply = await consoleRequest('live-grid', {
      method: 'POST',
      body: { revision: state.revision, move },
    });
    const grid = reply.liveGrid;
    if (
      grid &&
      Number.isFinite(grid.version) &&
      Array.isArray(grid.order) &&
      grid.version > state.liveGrid.version
    ) {
      state.liveGrid = { version: grid.version, order: grid.order.slice() };
      notify();
    }
    return;
  }
  const order = liveOrder();
  const moved = applyLiveMove(order, move);
  if (moved === order) return;
  state.liveGrid = { version: state.liveGrid.version + 1, order: /** @type {string[]} */ (moved.slice()) };
  writeJson(PREVIEW_LIVE_GRID_KEY, state.liveGrid);
  notify();
}
