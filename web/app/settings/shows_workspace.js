// The Shows tab's workspace panels on the booth: the published version the show came from, the
// booth's registration and pairing, and the church's published shows.
import { h } from 'preact';
import { state, update } from '../state/client_state.js';
import { applyState } from '../state/apply_state.js';
import { consoleRequest } from '../state/console_request.js';
import { confirmDialog } from '../shell/dialog.js';
import { showError, showNotice } from '../shell/notices.js';
import { downloadShowBackup } from './show_backup.js';
import { loadCatalog } from './settings_data.js';
import { useBusy } from './use_busy.js';
import { webAddress } from './settings_text.js';

async function downloadPreviousShow() {
  const previous = await consoleRequest('booth/backup');
  await downloadShowBackup(previous.show, { order: previous.liveOrder });
}

export function LoadedVersion() {
  const installed = state.booth?.installed ?? state.installed;
  const [busy, run] = useBusy();
  return h(
    'section',
    { class: 'panel', 'aria-labelledby': 'loaded-version-heading' },
    h('div', { class: 'panel-head' }, h('h2', { id: 'loaded-version-heading' }, 'Loaded version')),
    installed && typeof installed.name === 'string'
      ? h(
          'div',
          { class: 'settings-row' },
          h(
            'div',
            null,
            h('strong', null, installed.name),
            h(
              'span',
              { class: 'muted' },
              `${installed.church ?? ''} · v${installed.revision ?? ''}${installed.localRevision !== state.revision ? ' · Edited locally' : ''}`,
            ),
          ),
          state.booth?.previousShow &&
            h(
              'button',
              {
                type: 'button',
                class: 'secondary',
                disabled: busy,
                onClick: () => run(() => downloadPreviousShow().catch(showError)),
              },
              'Download previous show',
            ),
        )
      : h('p', { class: 'muted' }, 'No published version has been loaded.'),
  );
}

/** @param {any} booth */
function forgetWorkspaceData(booth) {
  update({
    booth,
    boothError: null,
    boothCatalog: null,
    users: null,
    userDirectory: null,
    operatorAccess: null,
    lanAddresses: null,
  });
}

function PairingForm({ paired }) {
  const [busy, run] = useBusy();
  return h(
    'details',
    { class: 'settings-fold' },
    h('summary', null, 'Use a pairing key'),
    h(
      'form',
      {
        class: 'settings-form',
        onSubmit: (event) => {
          event.preventDefault();
          const form = /** @type {HTMLFormElement} */ (event.currentTarget);
          const key = String(new FormData(form).get('key') ?? '').trim();
          run(async () => {
            try {
              const booth = await consoleRequest('booth/pair', { method: 'POST', body: { key } });
              forgetWorkspaceData(booth);
              form.reset();
              showNotice('Booth paired.');
              await loadCatalog();
            } catch (error) {
              showError(error);
            }
          });
        },
      },
      h(
        'label',
        { class: 'field' },
        h('span', null, 'Booth pairing key'),
        h('input', {
          name: 'key',
          type: 'password',
          minLength: 64,
          maxLength: 64,
          required: true,
          autocomplete: 'off',
        }),
      ),
      h(
        'button',
        { type: 'submit', class: 'primary', disabled: busy },
        paired ? 'Replace pairing key' : 'Pair booth',
      ),
    ),
  );
}

function askUnpair() {
  confirmDialog(
    'Unpair this booth?',
    'The installed show stays on the console.',
    'Unpair booth',
    async () => {
      forgetWorkspaceData(await consoleRequest('booth/pair', { method: 'DELETE' }));
    },
  );
}

export function BoothRegistration() {
  const booth = state.booth;
  const paired = !!booth?.church;
  let line = null;
  if (booth)
    line =
      state.boothError ??
      booth.error ??
      (paired
        ? `Registered to ${booth.church.name}.`
        : 'Sign in with a church administrator account to connect this booth.');
  return h(
    'section',
    { class: 'panel', 'aria-labelledby': 'registration-heading' },
    h(
      'div',
      { class: 'panel-head' },
      h('h2', { id: 'registration-heading' }, 'Booth registration'),
      paired &&
        booth.canPair &&
        h('button', { type: 'button', class: 'secondary', onClick: askUnpair }, 'Unpair'),
    ),
    !booth
      ? h('p', { class: 'muted' }, 'Reading booth settings…')
      : [
          h('p', { key: 'line', class: 'muted' }, line),
          booth.canRegister &&
            h(
              'button',
              {
                key: 'register',
                type: 'button',
                class: 'primary',
                onClick: () =>
                  consoleRequest('booth/registration', { method: 'POST', body: {} })
                    .then((reply) => {
                      const url = webAddress(reply.url);
                      if (!url) throw new Error('The console could not complete the request.');
                      window.location.assign(url);
                    })
                    .catch(showError),
              },
              'Register this Booth',
            ),
          booth.origin && booth.canPair
            ? h(PairingForm, { key: 'pair', paired })
            : !paired &&
              !state.boothError &&
              h(
                'p',
                { key: 'open', class: 'muted small' },
                'Open the console on the booth computer to register it.',
              ),
        ],
  );
}

/** @param {{ id: string, name: string, revision: number }} show a published show of the workspace */
function askLoad(show) {
  const localRevision = state.revision;
  confirmDialog(
    `Load ${show.name}?`,
    `The console will load version ${show.revision} and save a copy of the current show.`,
    'Load published show',
    async () => {
      applyState(
        await consoleRequest('booth/load', {
          method: 'POST',
          body: { id: show.id, revision: show.revision, localRevision },
        }),
      );
      showNotice('Published show loaded.');
    },
  );
}

export function PublishedShows() {
  const catalog = state.boothCatalog;
  let content;
  if (catalog?.loading) content = h('p', { class: 'muted' }, 'Checking published shows…');
  else if (catalog?.error) content = h('p', { class: 'form-error' }, catalog.error);
  else if (!catalog?.shows) content = h('p', { class: 'muted' }, 'Refresh to fetch published shows.');
  else if (catalog.shows.length === 0)
    content = h('p', { class: 'muted' }, 'The church has no published shows yet.');
  else
    content = h(
      'ul',
      { class: 'settings-list', 'aria-label': 'Published shows' },
      catalog.shows.map((show) =>
        h(
          'li',
          { class: 'settings-row', key: `${show.id}:${show.revision}` },
          h(
            'div',
            null,
            h('strong', null, show.name),
            h('span', { class: 'muted' }, `Published v${show.revision}`),
          ),
          h(
            'button',
            {
              type: 'button',
              class: 'secondary',
              'aria-label': `Load version ${show.name}`,
              onClick: () => askLoad(show),
            },
            'Load version',
          ),
        ),
      ),
    );
  return h(
    'section',
    { class: 'panel', 'aria-labelledby': 'published-heading' },
    h(
      'div',
      { class: 'panel-head' },
      h('h2', { id: 'published-heading' }, 'Published Shows'),
      h(
        'button',
        { type: 'button', class: 'secondary', disabled: !!catalog?.loading, onClick: () => loadCatalog() },
        'Refresh Published Shows',
      ),
    ),
    content,
  );
}
