// Who may run the show without an individual account: nobody, holders of a shared PIN, or anyone on
// the booth network.
import { h } from 'preact';
import { useState } from 'preact/hooks';
import { state } from '../state/client_state.js';
import { consoleRequest } from '../state/console_request.js';
import { showNotice } from '../shell/notices.js';
import { loadUsers } from './settings_data.js';

/** @param {{ access: { mode: string, version: string | null } }} props */
export function OperatorAccessForm({ access }) {
  const [allowed, setAllowed] = useState(access.mode !== 'users');
  const [choice, setChoice] = useState(access.mode === 'open' ? 'open' : 'pin');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const keeping = access.mode === 'pin';
  const pinField = allowed && choice === 'pin';
  return h(
    'form',
    {
      class: 'settings-form',
      'aria-labelledby': 'operator-access-heading',
      onSubmit: async (event) => {
        event.preventDefault();
        const pin = String(
          new FormData(/** @type {HTMLFormElement} */ (event.currentTarget)).get('pin') ?? '',
        );
        const mode = allowed ? choice : 'users';
        /** @type {Record<string, unknown>} */
        const body = { mode, version: access.version ?? null };
        if (mode === 'pin') body.pin = pin;
        const owner = state;
        setError('');
        setBusy(true);
        try {
          await consoleRequest('operator-access', { method: 'PUT', body });
          if (owner !== state) return;
          await loadUsers();
          showNotice('Operator access saved.');
        } catch (failure) {
          setError(failure instanceof Error ? failure.message : String(failure));
        } finally {
          setBusy(false);
        }
      },
    },
    h('h3', { id: 'operator-access-heading' }, 'Operator access'),
    h(
      'label',
      { class: 'check' },
      h('input', {
        type: 'checkbox',
        checked: allowed,
        onChange: (event) => setAllowed(/** @type {HTMLInputElement} */ (event.currentTarget).checked),
      }),
      h('span', null, 'Allow Operator mode without an individual account'),
    ),
    h(
      'p',
      { class: 'muted small' },
      'Individual accounts can always sign in. Shared operators can run cues, adjust master intensity, and use blackout.',
    ),
    allowed &&
      h(
        'fieldset',
        { class: 'choice' },
        h('legend', null, 'Shared access'),
        [
          ['pin', 'Require a shared PIN'],
          ['open', 'Open access on the booth network'],
        ].map(([value, label]) =>
          h(
            'label',
            { class: 'check', key: value },
            h('input', {
              type: 'radio',
              name: 'shared',
              value,
              checked: choice === value,
              onChange: () => setChoice(value),
            }),
            h('span', null, label),
          ),
        ),
      ),
    choice === 'pin' &&
      h(
        'div',
        { class: 'field' },
        h('label', { for: 'operator-pin' }, keeping ? 'New operator PIN (optional)' : 'Operator PIN'),
        h('input', {
          id: 'operator-pin',
          name: 'pin',
          type: 'password',
          inputMode: 'numeric',
          pattern: '[0-9]{4,8}',
          maxLength: 8,
          autocomplete: 'off',
          required: pinField && !keeping,
          disabled: !pinField,
        }),
        h(
          'span',
          { class: 'muted small' },
          keeping ? 'Use 4–8 digits. Leave blank to keep the current PIN.' : 'Use 4–8 digits.',
        ),
      ),
    h('p', { class: 'form-error', role: 'alert' }, error),
    h('button', { type: 'submit', class: 'primary', disabled: busy }, 'Save operator access'),
  );
}
