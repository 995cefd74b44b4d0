// The update actions of the Updates tab, one at a time: check, download, install with the wait for
// the booth to come back, and stop.
import { state, update } from '../state/client_state.js';
import { consoleRequest } from '../state/console_request.js';
import { showUpdateIdle } from '../state/show_update.js';
import { closeEventStream, openEventStream } from '../state/event_stream.js';

const RECONNECT_MS = 60_000;
const ATTEMPT_MS = 2_500;
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const messageOf = (error) => (error instanceof Error ? error.message : String(error));

/**
 * @param {string} busy @param {() => Promise<void>} work
 */
async function exclusive(busy, work) {
  if (state.boothUpdateBusy) return;
  const owner = state;
  update({ boothUpdateBusy: busy, boothUpdateError: null });
  try {
    await work();
  } catch (error) {
    if (owner === state) update({ boothUpdateError: messageOf(error) });
  } finally {
    if (owner === state && state.boothUpdateBusy === busy) update({ boothUpdateBusy: null });
  }
}

/** @param {string} path @param {unknown} [body] */
async function ask(path, body) {
  const owner = state;
  const reply = await consoleRequest(path, { method: 'POST', body });
  if (owner === state) update({ boothUpdates: reply });
  return reply;
}

export const checkForUpdates = () => exclusive('check', async () => void (await ask('booth/updates/check')));

/** @param {string} revision */
export const downloadUpdate = (revision) =>
  exclusive('download', async () => void (await ask('booth/updates/download', { revision })));

/** Asks the booth for its update outcome once a second until it names this revision. @param {string} revision */
async function waitForRestart(revision) {
  const end = Date.now() + RECONNECT_MS;
  while (Date.now() < end) {
    await sleep(1000);
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), ATTEMPT_MS);
    try {
      const reply = await consoleRequest('booth/updates', { signal: abort.signal });
      if (
        reply?.update?.revision === revision &&
        (reply.update.status === 'installed' || reply.update.status === 'failed')
      )
        return true;
    } catch {
      // the booth is still restarting
    } finally {
      clearTimeout(timer);
    }
  }
  return false;
}

/** @param {{ revision: string }} release @param {boolean} downloaded */
export function installUpdate(release, downloaded) {
  return exclusive('install', async () => {
    await showUpdateIdle();
    if (!downloaded) await ask('booth/updates/download', { revision: release.revision });
    try {
      await consoleRequest('booth/updates/install', { method: 'POST', body: { revision: release.revision } });
    } catch (error) {
      // The console closes the connection as it hands over; only an answer with a status refuses.
      if (!(error && typeof error === 'object' && 'status' in error && error.status === 0)) throw error;
    }
    closeEventStream();
    update({ boothUpdateBusy: 'restarting' });
    if (await waitForRestart(release.revision)) {
      window.location.reload();
      return;
    }
    update({
      boothUpdateBusy: null,
      boothUpdateError:
        'Could not reconnect to the booth. Reopen Pellora Lighting Booth to check the update.',
    });
    openEventStream();
  });
}

export function stopBooth() {
  return exclusive('stop', async () => {
    try {
      await consoleRequest('booth/stop', { method: 'POST' });
    } catch (error) {
      if (!(error && typeof error === 'object' && 'status' in error && error.status === 0)) throw error;
    }
    closeEventStream();
    update({ boothStopped: true });
  });
}
