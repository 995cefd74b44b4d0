// The one record every screen draws from, and the single place that announces a change so the
// shell can redraw.
import { readLiveStageVisible } from './browser_storage.js';

/** @param {string} mode @param {boolean} liveStageVisible */
function initialState(mode, liveStageVisible) {
  return {
    mode,
    /** @type {any} */ user: null,
    connected: mode !== 'lan',
    /** @type {any} */ show: null,
    revision: 0,
    /** @type {any} */ playback: null,
    /** @type {any} */ output: null,
    triggerEnabled: false,
    liveGrid: { version: 0, order: /** @type {string[]} */ ([]) },
    /** @type {string | null} */ liveController: null,
    /** @type {string | null} */ livePublicationError: null,
    /** @type {any} */ installed: null,
    /** @type {any} */ publicationCheck: null,
    page: 'live',
    setting: 'show',
    /** @type {number | null} */ universe: null,
    libraryTab: 'profiles',
    /** the scene draft of the Program screen @type {any} */ program: null,
    /** @type {string[]} */ recentColors: [],
    // Settings: replies of the users, USB port and update routes, dropped with the user.
    /** @type {any} */ booth: null,
    /** @type {string | null} */ boothError: null,
    /** @type {{ church: string | null, shows: any[] | null, error: string | null, loading: boolean } | null} */ boothCatalog: null,
    /** @type {any[] | null} */ users: null,
    /** @type {any} */ userDirectory: null,
    /** @type {any} */ operatorAccess: null,
    pendingUserSync: false,
    /** @type {string[] | null} */ lanAddresses: null,
    /** @type {any[] | null} */ usbPorts: null,
    /** @type {string | null} */ usbPortError: null,
    usbScanning: false,
    /** @type {any} */ boothUpdates: null,
    /** @type {string | null} */ boothUpdateBusy: null,
    /** @type {string | null} */ boothUpdateError: null,
    boothStopped: false,
    liveStageVisible,
    operatorMode: 'users',
    locked: false,
    canSignOut: false,
    /** @type {any} */ session: null,
    /** a workspace sign-in that failed before the sign-in screen showed */
    /** @type {string | null} */ signInProblem: null,
    /** what the page shows in place of the frame: 'starting', 'sign-in', 'frame' or 'unavailable' */
    screen: 'starting',
    /** @type {string | null} */ startupMessage: null,
  };
}

/** @typedef {ReturnType<typeof initialState>} ClientState */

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
  current.connected && (current.liveController === null || current.liveController === undefined || current.liveController === current.user?.deviceId || current.mode !== 'lan');
