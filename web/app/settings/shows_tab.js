// The Shows tab: the workspace panels on the booth, then the current show: its name, backups,
// restore and a fresh start from the empty or the sample show.
import { h } from 'preact';
import { useRef, useState } from 'preact/hooks';
import { state } from '../state/client_state.js';
import { showUpdate } from '../state/show_update.js';
import { confirmDialog, openDialog } from '../shell/dialog.js';
import { showError, showNotice } from '../shell/notices.js';
import { emptyShow } from '../../model/show_document.js';
import { sampleShow } from '../../model/builtins.js';
import { downloadCurrentBackup, readBackupFile, replaceWholeShow, restoreBackup } from './show_backup.js';
import { backupCounts } from './settings_text.js';
import { useBusy } from './use_busy.js';
import { BoothRegistration, LoadedVersion, PublishedShows } from './shows_workspace.js';

/** @typedef {import('../../types.js').Show} Show */

function ShowNameForm() {
  const [error, setError] = useState('');
  const [busy, run] = useBusy();
  const revision = state.revision;
  return h(
    'form',
    {
      class: 'settings-form inline-form',
      onSubmit: (event) => {
        event.preventDefault();
        const name = String(
          new FormData(/** @type {HTMLFormElement} */ (event.currentTarget)).get('name') ?? '',
        ).trim();
        setError('');
        run(async () => {
          try {
            await showUpdate((show) => {
              show.name = name;
            }, revision);
            showNotice('Show name saved.');
          } catch (failure) {
            setError(failure instanceof Error ? failure.message : String(failure));
          }
        });
      },
    },
    h(
      'label',
      { class: 'field' },
      h('span', null, 'Show Name'),
      h('input', { name: 'name', maxLength: 80, required: true, defaultValue: state.show?.name ?? '' }),
    ),
    h('button', { type: 'submit', class: 'primary', disabled: busy }, 'Save Name'),
    h('p', { class: 'form-error', role: 'alert' }, error),
  );
}

/** @param {File} file */
async function openBackup(file) {
  const owner = state;
  const backup = await readBackupFile(file);
  const current = state.show?.name ?? '';
  const where =
    state.mode === 'lan' ? 'booth. Its current show will be saved as the previous show.' : 'device.';
  openDialog({
    title: `Restore ${backup.show.name}?`,
    body: h(
      'div',
      { class: 'fields' },
      h('p', null, backupCounts(backup.show)),
      h('p', { class: 'help' }, `Replace “${current}” on this ${where}`),
    ),
    submitLabel: 'Restore backup',
    danger: true,
    action: async () => {
      await restoreBackup(backup, owner);
      showNotice('Show backup restored.');
    },
  });
}

// The built-in shows come from web/model, whose own types are looser than the show's.
/** @param {Show} show */
function askReplace(show) {
  confirmDialog(
    `Load ${show.name}?`,
    'This will replace the show currently on this console.',
    'Load show',
    async () => {
      await replaceWholeShow(show, []);
      showNotice('Show loaded.');
    },
  );
}

function CurrentShow() {
  const fileRef = useRef(/** @type {HTMLInputElement | null} */ (null));
  const [downloading, run] = useBusy();
  return h(
    'section',
    { class: 'panel', 'aria-labelledby': 'current-show-heading' },
    h('div', { class: 'panel-head' }, h('h2', { id: 'current-show-heading' }, 'Current Show')),
    h(ShowNameForm, { key: state.revision }),
    h(
      'div',
      { class: 'settings-actions' },
      h(
        'button',
        {
          type: 'button',
          class: 'secondary',
          disabled: downloading,
          onClick: () => run(() => downloadCurrentBackup().catch(showError)),
        },
        'Download Backup',
      ),
      h(
        'button',
        { type: 'button', class: 'secondary', onClick: () => fileRef.current?.click() },
        'Restore Backup',
      ),
      h('input', {
        ref: fileRef,
        type: 'file',
        accept: '.json,application/json',
        hidden: true,
        'aria-label': 'Backup file',
        onChange: (event) => {
          const input = /** @type {HTMLInputElement} */ (event.currentTarget);
          const file = input.files?.[0];
          input.value = '';
          if (file) openBackup(file).catch(showError);
        },
      }),
    ),
    h(
      'details',
      { class: 'settings-fold' },
      h('summary', null, 'Replace Current Show'),
      h(
        'div',
        { class: 'settings-actions' },
        h(
          'button',
          { type: 'button', class: 'danger', onClick: () => askReplace(/** @type {Show} */ (emptyShow())) },
          'Clear Current Show',
        ),
        h(
          'button',
          {
            type: 'button',
            class: 'secondary',
            onClick: () => askReplace(/** @type {Show} */ (sampleShow())),
          },
          'Load Sample Show',
        ),
      ),
    ),
  );
}

export function ShowsTab() {
  const lan = state.mode === 'lan';
  return h(
    'div',
    { class: 'settings-stack' },
    lan && h(LoadedVersion, null),
    lan && h(BoothRegistration, null),
    lan && state.booth?.church && h(PublishedShows, null),
    h(CurrentShow, null),
  );
}
