// Auditioning the draft on the lights. While the console names this device's token as the
// audition, edits are sent as updates: at most one per frame (1000/30 ms) and never two at once,
// the last look always sent.
import { state, notify } from '../state/client_state.js';
import { sendControl } from '../state/live_actions.js';
import { randomId } from '../../model/object_ids.js';
import { onEdit } from './draft_store.js';
import { showError } from '../shell/notices.js';

/** @typedef {import('../../types.js').SceneDraft} SceneDraft */

export const AUDITION_FRAME_MS = 1000 / 30;

/** @type {string | null} */
let token = null;
let sending = false;
let queued = false;
let lastSentAt = -Infinity;
let timer = 0;

onEdit(() => queueUpdate());

/** The draft's look as the engine takes it. @param {SceneDraft} draft */
export function auditionLook(draft) {
  /** @type {Record<string, unknown>} */
  const look = { values: draft.values, released: draft.released, pixels: draft.pixels };
  if (Array.isArray(draft.pixelEffects) && draft.pixelEffects.length > 0)
    look.pixelEffects = draft.pixelEffects;
  return look;
}

/** Whether the console's playback names this device's audition. */
export const auditioning = () =>
  token !== null && state.playback?.audition === true && state.playback?.auditionId === token;

/** Whether any audition runs (this device's or another's). */
export const anyAudition = () => state.playback?.audition === true;

export async function startAudition() {
  const draft = state.program;
  if (!draft) return;
  const mine = randomId('audition');
  token = mine;
  queued = false;
  try {
    await sendControl({ type: 'audition', token: mine, ...auditionLook(draft) });
    lastSentAt = performance.now();
  } catch (error) {
    if (token === mine) token = null;
    throw error;
  } finally {
    notify();
  }
}

export async function endAudition() {
  const mine = token;
  forgetAudition();
  await sendControl(mine ? { type: 'release', token: mine } : { type: 'release' });
}

/** Stops sending updates (leaving the page, signing out, another audition took over). */
export function forgetAudition() {
  token = null;
  queued = false;
  clearTimeout(timer);
  timer = 0;
}

function queueUpdate() {
  if (!auditioning()) return;
  queued = true;
  pump();
}

function pump() {
  if (sending || !queued || timer) return;
  const wait = lastSentAt + AUDITION_FRAME_MS - performance.now();
  if (wait > 0) {
    timer = setTimeout(() => {
      timer = 0;
      pump();
    }, wait);
    return;
  }
  const draft = state.program;
  if (!auditioning() || !draft) {
    queued = false;
    return;
  }
  queued = false;
  sending = true;
  lastSentAt = performance.now();
  sendControl({ type: 'audition-update', token, ...auditionLook(draft) })
    .catch(showError)
    .finally(() => {
      sending = false;
      pump();
    });
}

/** Called when a playback state arrives: another audition ends this device's. */
export function observePlayback() {
  if (token !== null && state.playback?.audition === true && state.playback.auditionId !== token)
    forgetAudition();
}
