// The data each Settings tab reads from the console when it opens. A reply that arrives after the
// user or the tab changed belongs to a page no longer shown and is dropped.
import { state, update } from '../state/client_state.js';
import { consoleRequest } from '../state/console_request.js';

/** @typedef {import('../../types.js').ClientState} ClientState */

/**
 * Whether a reply for `tab`, asked while `owner` was the client state, may still be shown.
 * @param {ClientState} owner @param {string} tab
 */
export const stillShown = (owner, tab) =>
  owner === state && state.page === 'settings' && state.setting === tab;

export async function loadUsers() {
  if (state.mode !== 'lan') return;
  const owner = state;
  const reply = await consoleRequest('users');
  if (owner !== state) return;
  update({
    users: Array.isArray(reply.users) ? reply.users : [],
    userDirectory: reply.directory ?? null,
    operatorAccess: reply.operatorAccess ?? null,
    pendingUserSync: !!reply.pendingSync,
    lanAddresses: Array.isArray(reply.lanAddresses) ? reply.lanAddresses : [],
  });
}

/** One scan at a time; the button that starts one stays disabled until it ends. */
export async function scanUsbPorts() {
  if (state.mode !== 'lan' || state.usbScanning) return;
  const owner = state;
  update({ usbScanning: true });
  try {
    const reply = await consoleRequest('usb-ports');
    if (owner !== state) return;
    update({ usbPorts: Array.isArray(reply.ports) ? reply.ports : [], usbPortError: null });
  } catch (error) {
    if (owner !== state) return;
    update({ usbPorts: [], usbPortError: error instanceof Error ? error.message : String(error) });
  } finally {
    if (owner === state) update({ usbScanning: false });
  }
}

export async function loadBoothUpdates() {
  if (state.mode !== 'lan') return;
  const owner = state;
  try {
    const reply = await consoleRequest('booth/updates');
    if (stillShown(owner, 'updates')) update({ boothUpdates: reply, boothUpdateError: null });
  } catch (error) {
    if (stillShown(owner, 'updates'))
      update({
        boothUpdates: state.boothUpdates ?? {},
        boothUpdateError: error instanceof Error ? error.message : String(error),
      });
  }
}

/** The published shows of the paired church; one fetch at a time, a reply for another church dropped. */
export async function loadCatalog() {
  if (state.mode !== 'lan' || state.boothCatalog?.loading) return;
  const owner = state;
  const church = state.booth?.church?.id ?? null;
  update({ boothCatalog: { church, shows: state.boothCatalog?.shows ?? null, error: null, loading: true } });
  let next;
  try {
    const reply = await consoleRequest('booth/catalog');
    next = { church, shows: Array.isArray(reply.shows) ? reply.shows : [], error: null, loading: false };
  } catch (error) {
    next = {
      church,
      shows: null,
      error: error instanceof Error ? error.message : String(error),
      loading: false,
    };
  }
  if (owner !== state) return;
  if ((state.booth?.church?.id ?? null) !== church) {
    update({ boothCatalog: null });
    return;
  }
  update({ boothCatalog: next });
}

export async function loadBooth() {
  if (state.mode !== 'lan') return;
  const owner = state;
  try {
    const reply = await consoleRequest('booth');
    if (owner !== state) return;
    update({ booth: reply, boothError: null });
    if (reply.church) await loadCatalog();
  } catch (error) {
    if (owner === state)
      update({
        booth: state.booth ?? {},
        boothError: error instanceof Error ? error.message : String(error),
      });
  }
}

/** @param {string} tab */
export function loadTab(tab) {
  if (tab === 'show') return loadBooth();
  if (tab === 'users') return loadUsers();
  if (tab === 'usb') return scanUsbPorts();
  if (tab === 'updates') return loadBoothUpdates();
  return Promise.resolve();
}
