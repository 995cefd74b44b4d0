// The console's event stream. Only the newest source counts: a replaced one's late messages and
// errors are ignored, so a sign-out or a second sign-in never sees an old stream's state.
import { state, update, notify } from './client_state.js';
import { applyState } from './apply_state.js';
import { consoleRequest } from './console_request.js';

/** @typedef {import('../../types.js').Session} Session */

export const SESSION_PROBE_DELAY_MS = 1100;

/** @type {EventSource | null} */
let source = null;
let probeTimer = 0;
/** @type {{ onLocked: () => void, onSignedOut: (session: Session) => void }} */
let handlers = { onLocked: () => {}, onSignedOut: () => {} };

/** @param {typeof handlers} next */
export function setStreamHandlers(next) {
  handlers = next;
}

export function openEventStream() {
  closeEventStream();
  const mine = new EventSource('./api/events');
  source = mine;
  mine.onmessage = (event) => {
    if (source !== mine) return;
    let message;
    try {
      message = JSON.parse(event.data);
    } catch {
      return;
    }
    if (message && message.locked === true) {
      closeEventStream();
      handlers.onLocked();
      return;
    }
    clearTimeout(probeTimer);
    state.connected = true;
    if (!applyState(message)) notify();
  };
  mine.onerror = () => {
    if (source !== mine) return;
    update({ connected: false });
    clearTimeout(probeTimer);
    probeTimer = setTimeout(async () => {
      if (source !== mine || state.connected) return;
      try {
        const session = await consoleRequest('session');
        if (source === mine && !session.user) {
          closeEventStream();
          handlers.onSignedOut(session);
        }
      } catch {
        // The console is still unreachable; the event source keeps retrying by itself.
      }
    }, SESSION_PROBE_DELAY_MS);
  };
}

export function closeEventStream() {
  clearTimeout(probeTimer);
  if (source) source.close();
  source = null;
}
