// The checklist a volunteer reads before the service starts.
import { h } from 'preact';
import { state } from '../state/client_state.js';
import { checkPublishedVersion, publicationLine } from '../state/publication_check.js';
import { showError } from '../shell/notices.js';
import { memo } from '../shell/memo.js';

/** @typedef {import('../../types.js').ClientState} ClientState */

/** @param {ClientState} current */
export function outputLine(current) {
  if (current.mode !== 'lan') return 'Simulation · fixtures receive no output';
  if (!current.connected) return 'Booth disconnected · output unknown';
  const armed = !!current.playback?.armed;
  const output = current.output;
  let line = !armed
    ? 'Output disarmed'
    : output?.error
      ? 'Armed · output error'
      : output?.transmitting
        ? 'Armed · transmitting'
        : 'Armed · waiting for output';
  if (current.playback?.blackout) line += ' · Blackout active';
  if (current.playback?.master === 0) line += ' · Master at 0%';
  return line;
}

/** @param {ClientState} current */
export function versionLine(current) {
  if (current.mode === 'preview') return 'Browser preview';
  const installed = current.installed;
  if (installed && Number.isFinite(installed.revision)) {
    return `Loaded v${installed.revision}${Number.isFinite(installed.localRevision) && installed.localRevision !== current.revision ? ' · edited locally' : ''}`;
  }
  return 'Local show';
}

const PreServicePanel = memo(function PreServicePanel({ open, text, offerCheck }) {
  return h(
    'details',
    { class: 'panel pre-service', open },
    h('summary', null, 'Pre-service check'),
    h(
      'ul',
      null,
      text.split('\n').map((line, index) => h('li', { key: index }, line)),
    ),
    offerCheck &&
      h(
        'button',
        { type: 'button', class: 'secondary', onClick: () => checkPublishedVersion().catch(showError) },
        'Check published version',
      ),
  );
});

/** @param {{ open: boolean }} props */
export function PreServiceCheck({ open }) {
  const current = state;
  const lines = [
    current.show?.name ?? '',
    versionLine(current),
    publicationLine(current),
    outputLine(current),
  ];
  if (current.livePublicationError)
    lines.push(`Published show download will retry. ${current.livePublicationError}`);
  return h(PreServicePanel, {
    open,
    text: lines.join('\n'),
    offerCheck: current.mode === 'lan' && !!current.installed,
  });
}
