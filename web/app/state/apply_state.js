// Brings a state from the event stream, a reply or the local engine into the client state. Newer
// revisions and playback sequences win; an older message that arrives late changes nothing.
import { state, notify } from './client_state.js';

/** @typedef {import('../../types.js').StateMessage} StateMessage */
/** @typedef {import('../../types.js').LiveGrid} LiveGrid */

/** @param {any} grid @returns {grid is LiveGrid} */
const isGrid = (grid) =>
  grid && typeof grid === 'object' && Number.isFinite(grid.version) && Array.isArray(grid.order);

/**
 * @param {StateMessage} incoming
 * @returns {boolean} whether anything was applied
 */
export function applyState(incoming) {
  if (!incoming || typeof incoming !== 'object') return false;
  const hasRevision = Number.isFinite(incoming.revision);
  if (hasRevision && incoming.revision < state.revision) return false;
  const newShow =
    incoming.show &&
    typeof incoming.show === 'object' &&
    (incoming.revision !== state.revision || !state.show);
  if (Object.hasOwn(incoming, 'installed')) {
    const previousId = state.installed?.id;
    state.installed = incoming.installed ?? null;
    if (previousId !== state.installed?.id) state.publicationCheck = null;
  }
  if (newShow) {
    state.show = incoming.show;
    if (hasRevision) state.revision = incoming.revision;
    if (typeof incoming.triggerEnabled === 'boolean') state.triggerEnabled = incoming.triggerEnabled;
    const universes = Array.isArray(state.show.universes) ? state.show.universes : [];
    if (!universes.some((entry) => entry?.id === state.universe)) state.universe = universes[0]?.id ?? null;
  } else if (hasRevision && state.show) {
    state.revision = incoming.revision;
  }
  if (isGrid(incoming.liveGrid) && (newShow || incoming.liveGrid.version > state.liveGrid.version)) {
    state.liveGrid = { version: incoming.liveGrid.version, order: incoming.liveGrid.order.slice() };
  }
  if (Object.hasOwn(incoming, 'liveController')) state.liveController = incoming.liveController ?? null;
  if (Object.hasOwn(incoming, 'livePublicationError'))
    state.livePublicationError = incoming.livePublicationError ?? null;
  const playback = incoming.playback;
  if (playback && typeof playback === 'object') {
    const held = state.playback?.sequence;
    if (
      !state.playback ||
      !Number.isFinite(playback.sequence) ||
      !Number.isFinite(held) ||
      playback.sequence >= held
    )
      state.playback = playback;
  }
  if (incoming.output && typeof incoming.output === 'object') state.output = incoming.output;
  notify();
  return true;
}
