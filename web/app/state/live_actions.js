// Live actions. "lan" sends them to the console; the other modes hand them to the local engine
// installed by the preview start-up.
import { state } from './client_state.js';
import { applyState } from './apply_state.js';
import { CONNECTION_DOWN, ConsoleError, consoleRequest } from './console_request.js';

/** @typedef {import('../../types.js').StateMessage} StateMessage */

/** @type {((action: Record<string, unknown>) => StateMessage) | null} */
let localControl = null;

/** @param {(action: Record<string, unknown>) => StateMessage} control returns a state to apply */
export function useLocalEngine(control) {
  localControl = control;
}

/** @param {Record<string, unknown>} action */
export async function sendControl(action) {
  if (state.mode !== 'lan') {
    if (!localControl) throw new ConsoleError('The preview is still starting.', 0);
    applyState(localControl(action));
    return;
  }
  if (!state.connected) throw new ConsoleError(CONNECTION_DOWN, 0);
  const reply = await consoleRequest('control', { method: 'POST', body: action });
  applyState(reply);
}

export async function takeControl() {
  if (!state.connected) throw new ConsoleError(CONNECTION_DOWN, 0);
  await consoleRequest('live-control', { method: 'POST' });
}

// At most one fire or blackout is in flight. A blackout pressed meanwhile is the one press that
// must not vanish (it is how a volunteer darkens the room in a hurry), so it waits and runs next;
// a further fire is dropped as before.
let inFlight = false;
/** @type {boolean | null} */
let queuedBlackout = null;

/** @param {(error: unknown) => void} report */
async function runExclusive(action, report) {
  inFlight = true;
  try {
    await sendControl(action);
  } catch (error) {
    report(error);
  } finally {
    inFlight = false;
  }
  if (queuedBlackout !== null) {
    const value = queuedBlackout;
    queuedBlackout = null;
    if (value !== !!state.playback?.blackout) await runExclusive({ type: 'blackout', value }, report);
  }
}

/** @param {string} sceneId @param {(error: unknown) => void} report */
export function fireScene(sceneId, report) {
  if (inFlight) return false;
  runExclusive({ type: 'fire', sceneId }, report);
  return true;
}

/** @param {(error: unknown) => void} report @param {(text: string) => void} [announce] */
export function toggleBlackout(report, announce) {
  if (inFlight) {
    const target = queuedBlackout === null ? !state.playback?.blackout : !queuedBlackout;
    queuedBlackout = target;
    announce?.(
      target ? 'Blackout will follow the scene change.' : 'Blackout release will follow the scene change.',
    );
    return;
  }
  runExclusive({ type: 'blackout', value: !state.playback?.blackout }, report);
}

export const actionInFlight = () => inFlight;
