// The Users tab: the booth's network addresses, then either the church members a paired booth
// takes from its workspace or the local accounts with operator access.
import { h } from 'preact';
import { state } from '../state/client_state.js';
import { consoleRequest } from '../state/console_request.js';
import { roleName } from '../state/route.js';
import { showError } from '../shell/notices.js';
import { loadUsers } from './settings_data.js';
import { OperatorAccessForm } from './operator_access_form.js';
import { openUserDialog } from './user_dialog.js';
import { webAddress } from './settings_text.js';

const ROLE_CARDS = [
  ['Administrator', 'Manages users, publishes shows, and configures booth output.'],
  ['Senior Editor', 'Programs scenes, patches fixtures, edits the map, and publishes show versions.'],
  ['Editor', 'Programs and auditions scenes using the existing patch and can publish a show from Program.'],
  ['Operator', 'Runs saved cues, adjusts master intensity, and uses blackout.'],
];

const OPERATOR_MODES = { users: 'Individual users only', pin: 'Shared PIN', open: 'Open access' };

function NetworkAccess() {
  const addresses = state.lanAddresses ?? [];
  const paired = !!state.userDirectory;
  return h(
    'section',
    { class: 'panel', 'aria-labelledby': 'network-heading' },
    h('div', { class: 'panel-head' }, h('h2', { id: 'network-heading' }, 'Network Access')),
    addresses.length
      ? [
          h(
            'p',
            { class: 'muted', key: 'help' },
            `Open this booth address on another device on the same network. ${paired ? 'Sign in with your church account.' : 'Sign in with a booth account.'}`,
          ),
          h(
            'ul',
            { class: 'settings-list', key: 'list' },
            addresses.map((address) =>
              h(
                'li',
                { key: address },
                webAddress(address)
                  ? h('a', { href: webAddress(address), target: '_blank', rel: 'noopener' }, address)
                  : address,
              ),
            ),
          ),
        ]
      : h(
          'p',
          { class: 'muted' },
          'No network address is available. Connect this computer to the church network and check the booth host setting.',
        ),
  );
}

function Members() {
  const directory = state.userDirectory;
  const members = state.users ?? [];
  const mode = state.operatorAccess?.mode ?? 'users';
  const synced = directory.syncedAt
    ? `Last synced ${new Date(directory.syncedAt).toLocaleString()}.`
    : 'Waiting for a successful sync.';
  return h(
    'section',
    { class: 'panel', 'aria-labelledby': 'members-heading' },
    h(
      'div',
      { class: 'panel-head' },
      h('h2', { id: 'members-heading' }, `${directory.church ?? ''} members`),
      h(
        'button',
        {
          type: 'button',
          class: 'secondary',
          onClick: () =>
            consoleRequest('booth/sync-users', { method: 'POST', body: {} })
              .catch(showError)
              .finally(() => loadUsers().catch(showError)),
        },
        'Sync now',
      ),
    ),
    h(
      'p',
      { class: 'muted' },
      'Manage these accounts in ',
      webAddress(directory.origin)
        ? h(
            'a',
            { href: webAddress(directory.origin), target: '_blank', rel: 'noopener' },
            'Zuruzo Zaziderire → Users & booths',
          )
        : 'Zuruzo Zaziderire → Users & booths',
      '. This console checks every minute.',
    ),
    h('p', null, `Operator access: ${OPERATOR_MODES[mode] ?? OPERATOR_MODES.users}`),
    h('p', { class: 'muted small' }, synced, directory.error ? ` ${directory.error}` : ''),
    members.length
      ? h(
          'ul',
          { class: 'settings-list', 'aria-label': 'Members' },
          members.map((member) => {
            const badge = member.hasBoothPin
              ? ' · Booth PIN ready'
              : member.hasBoothCode
                ? ' · Offline code ready'
                : '';
            return h(
              'li',
              { class: 'settings-row', key: member.username },
              h(
                'div',
                null,
                h('strong', null, member.name),
                h(
                  'span',
                  { class: 'muted' },
                  `${member.email ?? member.username} · ${roleName(member.role)}${badge}`,
                ),
              ),
            );
          }),
        )
      : h('p', { class: 'muted' }, 'No synced members.'),
  );
}

function Accounts() {
  const users = state.users;
  return h(
    'section',
    { class: 'panel', 'aria-labelledby': 'accounts-heading' },
    h(
      'div',
      { class: 'panel-head' },
      h('h2', { id: 'accounts-heading' }, 'User accounts'),
      users &&
        h('button', { type: 'button', class: 'secondary', onClick: () => openUserDialog() }, 'Add user'),
    ),
    h(
      'div',
      { class: 'role-cards' },
      ROLE_CARDS.map(([name, text]) =>
        h(
          'div',
          { class: 'role-card', key: name },
          h('strong', null, name),
          h('p', { class: 'muted small' }, text),
        ),
      ),
    ),
    !state.pendingUserSync &&
      state.operatorAccess &&
      h(OperatorAccessForm, {
        access: state.operatorAccess,
        key: `${state.operatorAccess.mode}:${state.operatorAccess.version}`,
      }),
    h(
      'p',
      { class: 'muted small' },
      state.pendingUserSync
        ? 'Local accounts are active until this paired booth receives its first cloud user list.'
        : 'Register this booth under Settings → Shows to sync church users.',
    ),
    users
      ? h(
          'ul',
          { class: 'settings-list', 'aria-label': 'Accounts' },
          users.map((user) =>
            h(
              'li',
              { class: 'settings-row', key: user.username },
              h(
                'span',
                { class: 'avatar', 'aria-hidden': 'true' },
                String(user.name ?? '')
                  .slice(0, 1)
                  .toUpperCase(),
              ),
              h(
                'div',
                null,
                h('strong', null, user.name),
                h(
                  'span',
                  { class: 'muted' },
                  `${user.username} · ${roleName(user.role)}${user.disabled ? ' · Disabled' : ''}`,
                ),
              ),
              h(
                'button',
                {
                  type: 'button',
                  class: 'secondary',
                  'aria-label': `Edit ${user.username}`,
                  onClick: () => openUserDialog(user),
                },
                'Edit',
              ),
            ),
          ),
        )
      : h('p', { class: 'muted' }, 'Loading accounts…'),
  );
}

export function UsersTab() {
  if (state.mode !== 'lan') {
    // The preview is served by the site that hosts the church workspace.
    return h(
      'section',
      { class: 'panel' },
      h(
        'p',
        null,
        h('a', { href: '/', target: '_blank', rel: 'noopener' }, 'Manage users in the church workspace'),
      ),
    );
  }
  return h(
    'div',
    { class: 'settings-stack' },
    state.lanAddresses !== null && h(NetworkAccess, null),
    state.userDirectory ? h(Members, null) : h(Accounts, null),
  );
}
