// The dialog that creates a local account or edits one. An administrator keeps their own role, and
// a new password for their own account ends their sessions, so the page returns to sign-in.
import { h } from 'preact';
import { state, update } from '../state/client_state.js';
import { consoleRequest } from '../state/console_request.js';
import { openDialog } from '../shell/dialog.js';
import { showNotice } from '../shell/notices.js';
import { roleName } from '../state/route.js';
import { showSignIn } from '../state/session_actions.js';
import { loadUsers } from './settings_data.js';

/** @typedef {import('../../types.js').User} User */

export const ROLE_CHOICES = ['operator', 'editor', 'senior_editor', 'admin'];

/** @param {User} [account] */
export function openUserDialog(account) {
  const own = !!account && account.username === state.user?.username;
  const owner = state;
  openDialog({
    title: account ? 'Edit user' : 'Add user',
    submitLabel: account ? 'Save user' : 'Create user',
    body: h(
      'div',
      { class: 'fields' },
      h(
        'label',
        { class: 'field' },
        h('span', null, 'Display name'),
        h('input', { name: 'name', maxLength: 64, required: true, defaultValue: account?.name ?? '' }),
      ),
      h(
        'label',
        { class: 'field' },
        h('span', null, 'Username'),
        h('input', {
          name: 'username',
          maxLength: 32,
          required: true,
          readOnly: !!account,
          autocomplete: 'off',
          defaultValue: account?.username ?? '',
        }),
      ),
      h(
        'label',
        { class: 'field' },
        h('span', null, 'Role'),
        h(
          'select',
          { name: 'role', disabled: own },
          ROLE_CHOICES.map((role) =>
            h(
              'option',
              { key: role, value: role, selected: role === (account?.role ?? 'operator') },
              roleName(role),
            ),
          ),
        ),
      ),
      h(
        'label',
        { class: 'field' },
        h('span', null, account ? 'New password (optional)' : 'Password'),
        h('input', {
          name: 'password',
          type: 'password',
          minLength: 8,
          maxLength: 128,
          required: !account,
          autocomplete: 'new-password',
        }),
      ),
      account &&
        !own &&
        h(
          'label',
          { class: 'check' },
          h('input', { name: 'disabled', type: 'checkbox', defaultChecked: !!account.disabled }),
          h('span', null, 'Disable sign-in'),
        ),
    ),
    action: async (fields) => {
      const password = String(fields.password ?? '');
      const name = String(fields.name).trim();
      /** @type {Record<string, unknown>} */
      const body = {
        name,
        username: account ? account.username : String(fields.username).trim(),
        role: own ? account.role : String(fields.role),
        disabled: own ? false : fields.disabled === true,
      };
      if (password !== '') body.password = password;
      if (account)
        await consoleRequest(`users/${encodeURIComponent(account.username)}`, { method: 'PATCH', body });
      else await consoleRequest('users', { method: 'POST', body });
      if (owner !== state) return;
      showNotice(account ? 'Account updated.' : 'Account created.');
      if (own && password !== '') {
        showSignIn(await consoleRequest('session').catch(() => ({ operatorMode: 'users' })));
        return;
      }
      if (own) update({ user: { ...state.user, name } });
      await loadUsers();
    },
  });
}
