// The Updates tab: the installed and the latest booth release, the update actions and the way back
// after the booth restarts.
import { h } from 'preact';
import { state } from '../state/client_state.js';
import { confirmDialog } from '../shell/dialog.js';
import { readUpdates, manualInstallText } from './update_status.js';
import { checkForUpdates, downloadUpdate, installUpdate, stopBooth } from './update_actions.js';

function askInstall(release, downloaded) {
  confirmDialog(
    'Install booth update?',
    'Install between services. The booth will reopen your saved show. If lighting output is armed, it will pause briefly and reconnect using your saved hardware settings.',
    'Install and restart',
    () => void installUpdate(release, downloaded),
  );
}

function askStop() {
  confirmDialog(
    'Stop the booth?',
    'This stops lighting output and disconnects all devices. Open Pellora Lighting Booth to start it again.',
    'Stop Booth',
    () => void stopBooth(),
  );
}

export function UpdatesTab() {
  if (state.boothStopped) {
    return h(
      'section',
      { class: 'panel', 'aria-labelledby': 'stopped-heading' },
      h('h2', { id: 'stopped-heading' }, 'Booth Stopped'),
      h('p', null, 'Open Pellora Lighting Booth to start it again.'),
    );
  }
  const status = state.boothUpdates;
  const busy = state.boothUpdateBusy;
  const view = readUpdates(status, busy, state.boothUpdateError);
  const outputError = status?.update?.outputError;
  const downloadedNewest = !!view.newest && status?.downloaded?.revision === view.newest.revision;
  return h(
    'section',
    { class: 'panel', 'aria-labelledby': 'updates-heading' },
    h('div', { class: 'panel-head' }, h('h2', { id: 'updates-heading' }, 'Booth software updates')),
    h('p', null, `Installed release · ${view.installedLabel}`),
    view.latestLabel && h('p', null, `Latest release · ${view.latestLabel}`),
    h(
      'div',
      { class: 'settings-actions' },
      h(
        'button',
        { type: 'button', class: 'secondary', disabled: !!busy, onClick: () => checkForUpdates() },
        busy === 'check' ? 'Checking…' : 'Check for updates',
      ),
      view.install &&
        h(
          'button',
          {
            type: 'button',
            class: 'primary',
            disabled: !!busy,
            onClick: () => askInstall(view.newest, downloadedNewest),
          },
          view.install,
        ),
      view.download &&
        h(
          'button',
          {
            type: 'button',
            class: 'secondary',
            disabled: !!busy,
            onClick: () => downloadUpdate(status.latest.revision),
          },
          view.download,
        ),
      status?.canStop &&
        h(
          'button',
          { type: 'button', class: 'danger', disabled: !!busy || !state.connected, onClick: askStop },
          'Stop Booth',
        ),
    ),
    h('p', { class: 'update-line', role: 'status', 'data-testid': 'update-status' }, view.line),
    typeof outputError === 'string' &&
      outputError !== '' &&
      h('p', { class: 'form-error', role: 'alert' }, outputError),
    view.manual &&
      h(
        'div',
        { class: 'manual-install' },
        h('p', { class: 'muted' }, `Saved on the booth computer · ${view.manual.path}`),
        h(
          'details',
          { class: 'settings-fold' },
          h('summary', null, 'Install between services'),
          h('p', null, manualInstallText(view.manual.target)),
        ),
      ),
  );
}
