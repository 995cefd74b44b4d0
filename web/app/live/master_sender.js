// Coalesces master fader movements: the first movement waits 70 ms, one send is in flight at a
// time, later movements only replace the waiting value, and releasing sends the latest at once.
import { sendControl } from '../state/live_actions.js';

export const MASTER_DELAY_MS = 70;

/**
 * @param {{ send?: (value: number) => Promise<unknown>, onSettled: () => void, onError: (error: unknown) => void }} options
 */
export function createMasterSender({
  send = (value) => sendControl({ type: 'master', value }),
  onSettled,
  onError,
}) {
  let timer = 0;
  /** @type {number | null} */
  let waiting = null;
  let sending = false;

  async function pump() {
    while (waiting !== null && !sending) {
      const value = waiting;
      waiting = null;
      sending = true;
      try {
        await send(value);
      } catch (error) {
        onError(error);
      } finally {
        sending = false;
      }
    }
    if (!sending && waiting === null && timer === 0) onSettled();
  }

  return {
    /** @param {number} value */
    move(value) {
      waiting = value;
      if (sending || timer !== 0) return;
      timer = setTimeout(() => {
        timer = 0;
        pump();
      }, MASTER_DELAY_MS);
    },
    /** @param {number} value */
    release(value) {
      clearTimeout(timer);
      timer = 0;
      waiting = value;
      pump();
    },
    /** Another device took Live control: the waiting value is no longer ours to send. */
    forget() {
      clearTimeout(timer);
      timer = 0;
      waiting = null;
    },
    get busy() {
      return sending || timer !== 0 || waiting !== null;
    },
  };
}
