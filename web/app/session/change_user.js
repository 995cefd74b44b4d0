// Handing the booth to another volunteer without signing the current one out first.
import { h } from 'preact';
import { state } from '../state/client_state.js';
import { consoleRequest } from '../state/console_request.js';
import { openDialog } from '../shell/dialog.js';
import { showSignIn, signIn } from './session_actions.js';

export async function changeUser() {
  const session = await consoleRequest('session');
  if (!session.user) {
    showSignIn(session);
    return;
  }
  const paired = !!session.paired;
  const mode = session.operatorMode;
  const extraButtons = [];
  if (state.user?.username && (mode === 'open' || mode === 'pin')) {
    extraButtons.push({
      label: 'Enter Operator Mode',
      action: (fields) => {
        if (mode === 'open') return signIn('operator-login', {});
        if (!fields.pin) throw new Error('Enter the Operator PIN.');
        return signIn('operator-login', { pin: fields.pin });
      },
    });
  }
  openDialog({
    title: 'Change User',
    submitLabel: 'Sign in',
    action: (fields) => signIn('login', { username: fields.username, password: fields.password }),
    extraButtons,
    body: h(
      'div',
      { class: 'fields' },
      h('label', { class: 'field' }, h('span', null, paired ? 'Email or local username' : 'Username'), h('input', { name: 'username', autocomplete: 'username', maxLength: paired ? 254 : 32 })),
      h('label', { class: 'field' }, h('span', null, paired ? 'Offline booth code or local password' : 'Password'), h('input', { name: 'password', type: 'password', autocomplete: 'current-password', maxLength: 128 })),
      mode === 'pin' && extraButtons.length > 0 && h('label', { class: 'field' }, h('span', null, 'Operator PIN'), h('input', { name: 'pin', type: 'password', inputMode: 'numeric', maxLength: 8 })),
    ),
  });
}
