// The one record every screen draws from, and the single place that announces a change so the
// shell can redraw. Its fields are described with their types in web/types.d.ts.
import { readLiveStageVisible } from './browser_storage.js';

/** @typedef {import('../../types.js').ClientState} ClientState */

/**
 * @param {string} mode @param {boolean} liveStageVisible
 * @returns {ClientState}
 */
function initialState(mode, liveStageVisible) {
  return {
    mode,
    user: null,
    connected: mode !== 'lan',
    show: null,
    revision: 0,
    playback: null,
    output: null,
    triggerEnabled: false,
    liveGrid: { version: 0, order: [] },
    liveController: null,
    livePublicationError: null,
    installed: null,
    publicationCheck: null,
    page: 'live',
    setting: 'show',
    universe: null,
    libraryTab: 'profiles',
    program: null,
    recentColors: [],
    booth: null,
    boothError: null,
    boothCatalog: null,
    users: null,
    userDirectory: null,
    operatorAccess: null,
    pendingUserSync: false,
    lanAddresses: null,
    usbPorts: null,
    usbPortError: null,
    usbScanning: false,
    boothUpdates: null,
    boothUpdateBusy: null,
    boothUpdateError: null,
    boothStopped: false,
    liveStageVisible,
    operatorMode: 'users',
    locked: false,
    canSignOut: false,
    session: null,
    signInProblem: null,
    screen: 'starting',
    startupMessage: null,
  };
}

const listeners = new Set();
// A placeholder until the entry point starts the state, so importing this module reads nothing
// from the page or the browser's storage.
/** @type {ClientState} */
export let state = initialState('preview', false);

/** The state of a page served in `mode` ("lan" on the booth, "preview" on a static server). */
export function startState(mode) {
  state = initialState(mode, readLiveStageVisible());
}

/** @param {() => void} listener */
export function subscribe(listener) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function notify() {
  for (const listener of listeners) listener();
}

/** @param {Partial<ClientState>} changes */
export function update(changes) {
  Object.assign(state, changes);
  notify();
}

/** Forgets the user, the show and everything drawn from them, keeping the mode. */
export function resetState() {
  state = initialState(state.mode, readLiveStageVisible());
  notify();
}

/** @param {ClientState} [current] */
export const deviceMayControlLive = (current = state) =>
  current.connected &&
  (current.liveController === null ||
    current.liveController === undefined ||
    current.liveController === current.user?.deviceId ||
    current.mode !== 'lan');
