// Whether the show loaded from the church workspace is still the one published there. Only the
// newest check counts: a slow answer to an earlier check never overwrites a later one.
import { state, update } from './client_state.js';
import { consoleRequest } from './console_request.js';

/** @typedef {import('../../types.js').ClientState} ClientState */
/** @typedef {import('../../types.js').PublicationCheck} PublicationCheck */

let latest = 0;

export async function checkPublishedVersion() {
  if (state.mode !== 'lan' || !state.installed) return;
  const mine = ++latest;
  const id = state.installed.id;
  update({ publicationCheck: { status: 'checking', id } });
  /** @type {PublicationCheck | null} */
  let result;
  try {
    const reply = await consoleRequest('booth/live-publication');
    // The console no longer counts this show as published: the next state says so.
    if (reply.id !== id) result = null;
    else
      result = {
        status: 'done',
        id,
        revision: Number.isFinite(reply.revision) ? reply.revision : null,
        checkedAt: Number.isFinite(reply.checkedAt) ? reply.checkedAt : Date.now(),
      };
  } catch {
    result = { status: 'failed', id, checkedAt: Date.now() };
  }
  if (mine !== latest || state.installed?.id !== id) return;
  update({ publicationCheck: result });
}

/** @param {number} epochMs */
const checkedTime = (epochMs) => {
  const when = new Date(epochMs);
  return ` · checked ${when.getHours()}:${String(when.getMinutes()).padStart(2, '0')}`;
};

/**
 * The pre-service check's publication line.
 * @param {Pick<ClientState, 'installed' | 'publicationCheck'>} current
 */
export function publicationLine(current) {
  const installed = current.installed;
  if (!installed) return 'No published version loaded.';
  const check = current.publicationCheck;
  if (!check || check.id !== installed.id) return 'Published version not checked.';
  if (check.status === 'checking') return 'Checking published version…';
  if (check.status === 'failed')
    return `Published version could not be checked.${checkedTime(check.checkedAt)}`;
  let text;
  if (check.revision === null) text = 'Show unavailable in the paired workspace';
  else if (check.revision === installed.revision) text = 'Matches the published version';
  else if (check.revision > installed.revision) text = `Newer version available: v${check.revision}`;
  else text = `Published version: v${check.revision}`;
  return text + checkedTime(check.checkedAt);
}
