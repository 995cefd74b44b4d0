// Show backups in the browser: a download of the saved show with its Live order and the bytes of
// its timeline media, and a restore that uploads those media before the console replaces the show.
import { state } from '../state/client_state.js';
import { applyState } from '../state/apply_state.js';
import { consoleRequest, ConsoleError, CONNECTION_DOWN, REQUEST_FAILED } from '../state/console_request.js';
import {
  EDITOR_REQUIRED,
  UPDATE_BUSY,
  showUpdate,
  showUpdateIdle,
  showUpdateRunning,
} from '../state/show_update.js';
import { isEditorRole } from '../state/route.js';
import { SHOW_KEY, writeJson } from '../state/browser_storage.js';
import { createShowBackup, readShowBackup } from '../../model/show_document.js';
import { clone } from '../../model/json.js';
import { timelineMusic } from '../../model/timelines.js';
import { backupFileName } from './settings_text.js';
import { flushEditors } from '../shell/navigation.js';

/** @typedef {import('../../types.js').Show} Show */
/** @typedef {import('../../types.js').LiveGrid} LiveGrid */
/** @typedef {import('../../types.js').MediaTrack} MediaTrack */
/** @typedef {import('../../types.js').ClientState} ClientState */

const MAX_BACKUP_BYTES = 256 * 1024 * 1024;
// The Base64 text of the largest medium the console stores (40 MiB).
const MAX_MEDIUM_TEXT = 4 * Math.ceil(41943040 / 3);
export const WORKSPACE_CHANGED = 'The workspace changed. Open the backup again.';

/** @param {Uint8Array} bytes */
function toBase64(bytes) {
  let text = '';
  for (let start = 0; start < bytes.length; start += 0x8000)
    text += String.fromCharCode(...bytes.subarray(start, start + 0x8000));
  return btoa(text);
}

/** @param {string} text */
function fromBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let index = 0; index < binary.length; index += 1) bytes[index] = binary.charCodeAt(index);
  return bytes;
}

/** @param {Response} response */
async function consoleMessage(response, fallback) {
  try {
    const body = await response.json();
    return typeof body?.error === 'string' && body.error !== '' ? body.error : fallback;
  } catch {
    return fallback;
  }
}

/** @param {string} id */
async function mediumText(id) {
  let response;
  try {
    response = await fetch(`./api/timeline-music/${encodeURIComponent(id)}`, {
      cache: 'no-store',
      credentials: 'same-origin',
    });
  } catch {
    throw new ConsoleError(CONNECTION_DOWN, 0);
  }
  if (!response.ok) throw new ConsoleError(await consoleMessage(response, REQUEST_FAILED), response.status);
  return toBase64(new Uint8Array(await response.arrayBuffer()));
}

/** @param {string} name @param {string} text */
function saveFile(name, text) {
  const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

/**
 * Downloads a backup of `show` with its Live layout, carrying the bytes of its timeline media.
 * @param {Show} show @param {Pick<LiveGrid, 'order'>} liveLayout
 */
export async function downloadShowBackup(show, liveLayout) {
  /** @type {Record<string, any>} */
  const backup = createShowBackup(show, liveLayout);
  const media = timelineMusic(show);
  if (media.length > 0) {
    /** @type {Record<string, string>} */
    const music = {};
    for (const medium of media) music[medium.id] = await mediumText(medium.id);
    backup.music = music;
  }
  const text = JSON.stringify(backup);
  if (new Blob([text]).size > MAX_BACKUP_BYTES) throw new Error('This backup exceeds the 256 MB limit.');
  saveFile(backupFileName(show.name, backup.savedAt), text);
}

/** The current show as the console holds it, once pending edits are written. */
export async function downloadCurrentBackup() {
  await flushEditors();
  await showUpdateIdle();
  const full =
    state.mode === 'lan' ? await consoleRequest('state') : { show: state.show, liveGrid: state.liveGrid };
  await downloadShowBackup(full.show, full.liveGrid);
}

/**
 * Reads a chosen file as a backup: its size, its JSON, then the backup rules.
 * @param {File} file
 * @returns {Promise<{ show: Show, liveOrder: string[], music: unknown }>}
 */
export async function readBackupFile(file) {
  if (file.size > MAX_BACKUP_BYTES) throw new Error('Choose a Pellora show backup of 256 MB or less.');
  let parsed;
  try {
    parsed = JSON.parse(await file.text());
  } catch {
    throw new Error('This file is not valid JSON. Choose a Pellora show backup.');
  }
  const { show, liveOrder } = readShowBackup(parsed);
  const music = parsed && typeof parsed === 'object' && !Array.isArray(parsed) ? parsed.music : undefined;
  return { show, liveOrder, music };
}

/** @param {MediaTrack} medium @param {string} text */
async function uploadMedium(medium, text) {
  let bytes;
  try {
    bytes = fromBase64(text);
  } catch {
    throw new Error('The timeline music does not match this backup.');
  }
  let response;
  try {
    response = await fetch('./api/timeline-music', {
      method: 'POST',
      cache: 'no-store',
      credentials: 'same-origin',
      headers: { 'Content-Type': medium.type },
      body: bytes,
    });
  } catch {
    throw new Error('Could not upload the timeline media.');
  }
  if (!response.ok) throw new Error(await consoleMessage(response, 'Could not upload the timeline media.'));
  const reply = await response.json().catch(() => null);
  if (reply?.id !== medium.id) throw new Error('The timeline music does not match this backup.');
}

let replacing = false;

/**
 * Replaces the console's show with `show` the way a restore does, so the replaced show is kept as
 * the previous show on the booth. In preview the show and its Live order are stored in this browser.
 * @param {Show} show @param {string[]} liveOrder
 */
export async function replaceWholeShow(show, liveOrder) {
  if (!isEditorRole(state.mode === 'lan' ? state.user?.role : 'admin')) throw new Error(EDITOR_REQUIRED);
  if (replacing || showUpdateRunning()) throw new Error(UPDATE_BUSY);
  replacing = true;
  try {
    if (state.mode === 'lan') {
      applyState(
        await consoleRequest('booth/restore', {
          method: 'POST',
          body: { revision: state.revision, show, liveOrder },
        }),
      );
      return;
    }
    await showUpdate((copy) => {
      for (const key of Object.keys(copy)) delete copy[key];
      Object.assign(copy, clone(show));
    });
    const liveGrid = { version: state.liveGrid.version + 1, order: liveOrder.slice() };
    applyState({ revision: state.revision, liveGrid });
    writeJson(SHOW_KEY, { revision: state.revision, show: state.show, liveGrid });
  } finally {
    replacing = false;
  }
}

/**
 * Every medium is checked before the first upload, so a backup without its media changes nothing.
 * @param {{ show: Show, liveOrder: string[], music: unknown }} backup @param {ClientState} owner the client state the backup was opened in
 */
export async function restoreBackup(backup, owner) {
  const music = /** @type {Record<string, unknown>} */ (
    backup.music && typeof backup.music === 'object' ? backup.music : {}
  );
  const media = timelineMusic(backup.show);
  for (const medium of media) {
    const text = Object.hasOwn(music, medium.id) ? music[medium.id] : undefined;
    if (typeof text !== 'string' || text.length > MAX_MEDIUM_TEXT)
      throw new Error('This backup is missing the media for a timeline.');
  }
  // Edits still waiting in an editor land in the show being replaced, which the booth keeps.
  await flushEditors();
  await showUpdateIdle();
  for (const medium of media) {
    if (owner !== state) throw new Error(WORKSPACE_CHANGED);
    if (state.mode === 'lan') await uploadMedium(medium, /** @type {string} */ (music[medium.id]));
  }
  if (owner !== state) throw new Error(WORKSPACE_CHANGED);
  await replaceWholeShow(backup.show, backup.liveOrder);
}
