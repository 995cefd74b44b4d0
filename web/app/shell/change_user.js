// Handing the booth to another volunteer without signing the current one out first.
import { h } from 'preact';
import { state } from '../state/client_state.js';
import { consoleRequest } from '../state/console_request.js';
import { openDialog } from './dialog.js';
import { showSignIn, signIn } from '../state/session_actions.js';
import { isBoothComputer } from '../state/sign_in_rules.js';
import { signInWithChurchAccount } from '../state/workspace_sign_in.js';

/** @param {string} label @param {Record<string, unknown>} input */
const field = (label, input) => h('label', { class: 'field' }, h('span', null, label), h('input', input));

const pinInput = (name) => ({
  name,
  type: 'password',
  inputMode: 'numeric',
  pattern: '[0-9]{4,8}',
  minLength: 4,
  maxLength: 8,
  autocomplete: 'off',
});

/** @param {boolean} paired @param {import('./dialog.js').ExtraButton[]} extraButtons */
function openLocalForm(paired, extraButtons) {
  openDialog({
    title: 'Change User',
    submitLabel: 'Sign in',
    action: (fields) => signIn('login', { username: fields.username, password: fields.password }),
    extraButtons,
    body: h(
      'div',
      { class: 'fields' },
      field(paired ? 'Email or local username' : 'Username', {
        name: 'username',
        autocomplete: 'username',
        maxLength: paired ? 254 : 32,
      }),
      field(paired ? 'Offline booth code or local password' : 'Password', {
        name: 'password',
        type: 'password',
        autocomplete: 'current-password',
        maxLength: 128,
      }),
    ),
  });
}

function askOperatorPin() {
  openDialog({
    title: 'Enter Operator Mode',
    submitLabel: 'Enter Operator mode',
    action: (fields) => signIn('operator-login', { pin: fields.pin }),
    body: h('div', { class: 'fields' }, field('Operator PIN', { ...pinInput('pin'), required: true })),
  });
}

export async function changeUser() {
  const session = await consoleRequest('session');
  if (!session.user) {
    showSignIn(session);
    return;
  }
  const paired = !!session.paired;
  const boothComputer = isBoothComputer(window.location.hostname);
  const mode = session.operatorMode;
  /** @type {import('./dialog.js').ExtraButton[]} */
  const extraButtons = [];
  if (state.user?.username && (mode === 'open' || mode === 'pin')) {
    extraButtons.push({
      label: 'Enter Operator Mode',
      action: () => (mode === 'open' ? signIn('operator-login', {}) : askOperatorPin()),
    });
  }
  if (paired)
    extraButtons.push({ label: 'Sign In with Church Account', action: () => signInWithChurchAccount() });
  if (!(paired && boothComputer)) {
    openLocalForm(paired, extraButtons);
    return;
  }
  const localButtons = extraButtons.slice();
  extraButtons.push({ label: 'Offline or Local Sign-In', action: () => openLocalForm(paired, localButtons) });
  openDialog({
    title: 'Change User',
    submitLabel: 'Sign In with PIN',
    action: (fields) => signIn('personal-pin-login', { pin: fields.pin }),
    extraButtons,
    body: h('div', { class: 'fields' }, field('Personal PIN', pinInput('pin'))),
  });
}
