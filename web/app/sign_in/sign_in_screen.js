// The sign-in family on the booth: first administrator, booth registration, locked booth, operator
// entry, personal PIN, church account and local sign-in.
import { h } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { state, update } from '../state/client_state.js';
import { consoleRequest } from '../state/console_request.js';
import { signIn, signOut } from '../state/session_actions.js';
import { isBoothComputer, signInLayout } from '../state/sign_in_rules.js';
import { registerBooth, signInWithChurchAccount } from '../state/workspace_sign_in.js';

export const SESSION_RECHECK_MS = 15000;
const TERMS_VERSION = '2026-11-24';

/**
 * Runs a sign-in form: the button waits for the console and the error stays beside the form.
 * @param {(fields: Record<string, string | boolean>) => Promise<unknown>} action
 */
function useSubmit(action) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  /** @param {Event} event */
  const onSubmit = async (event) => {
    event.preventDefault();
    const form = /** @type {HTMLFormElement} */ (event.currentTarget);
    /** @type {Record<string, string | boolean>} */
    const fields = {};
    for (const element of Array.from(form.elements)) {
      const input = /** @type {HTMLInputElement} */ (element);
      if (input.name) fields[input.name] = input.type === 'checkbox' ? input.checked : input.value;
    }
    setBusy(true);
    setError('');
    try {
      await action(fields);
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure));
      setBusy(false);
    }
  };
  return { busy, error, onSubmit };
}

/** @param {{ label: string, name: string, type?: string, maxLength?: number, minLength?: number, autocomplete?: string, pattern?: string, inputMode?: string }} props */
function Field({ label, name, type = 'text', ...rest }) {
  return h(
    'label',
    { class: 'field' },
    h('span', null, label),
    h('input', { name, type, required: true, ...rest }),
  );
}

function OperatorEntry({ operatorMode }) {
  const { busy, error, onSubmit } = useSubmit((fields) =>
    signIn('operator-login', operatorMode === 'pin' ? { pin: fields.pin } : {}),
  );
  return h(
    'form',
    { class: 'sign-in-form operator-entry', onSubmit, 'aria-labelledby': 'operator-heading' },
    h('h2', { id: 'operator-heading' }, 'Run the show'),
    operatorMode === 'pin' &&
      h(Field, {
        label: 'Operator PIN',
        name: 'pin',
        type: 'password',
        inputMode: 'numeric',
        pattern: '[0-9]{4,8}',
        minLength: 4,
        maxLength: 8,
        autocomplete: 'off',
      }),
    h('p', { class: 'form-error', role: 'alert' }, error),
    h('button', { type: 'submit', class: 'primary', disabled: busy }, 'Enter Operator mode'),
  );
}

export function PersonalPinForm() {
  const { busy, error, onSubmit } = useSubmit((fields) => signIn('personal-pin-login', { pin: fields.pin }));
  return h(
    'form',
    { class: 'sign-in-form personal-pin', onSubmit },
    h(Field, {
      label: 'Personal PIN',
      name: 'pin',
      type: 'password',
      inputMode: 'numeric',
      pattern: '[0-9]{4,8}',
      minLength: 4,
      maxLength: 8,
      autocomplete: 'off',
    }),
    h('p', { class: 'form-error', role: 'alert' }, error),
    h('button', { type: 'submit', class: 'primary', disabled: busy }, 'Sign In with PIN'),
  );
}

/**
 * A button that hands the browser to the church workspace; its failure stays beside it.
 * @param {{ label: string, action: () => Promise<unknown> }} props
 */
function WorkspaceButton({ label, action }) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const onClick = async () => {
    setBusy(true);
    setError('');
    try {
      await action();
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure));
      setBusy(false);
    }
  };
  return h(
    'div',
    { class: 'sign-in-form workspace-action' },
    h('button', { type: 'button', class: 'primary', disabled: busy, onClick }, label),
    h('p', { class: 'form-error', role: 'alert' }, error),
  );
}

function LocalForm({ setup, paired }) {
  const { busy, error, onSubmit } = useSubmit((fields) =>
    setup
      ? signIn('setup', {
          name: fields.name,
          username: fields.username,
          password: fields.password,
          termsVersion: fields.termsVersion ? TERMS_VERSION : '',
        })
      : signIn('login', { username: fields.username, password: fields.password }),
  );
  return h(
    'form',
    { class: 'sign-in-form', onSubmit },
    setup && h(Field, { label: 'Display name', name: 'name', maxLength: 64, autocomplete: 'name' }),
    h(Field, {
      label: paired ? 'Email or local username' : 'Username',
      name: 'username',
      maxLength: paired ? 254 : 32,
      autocomplete: 'username',
    }),
    h(Field, {
      label: paired ? 'Booth code or local administrator password' : 'Password',
      name: 'password',
      type: 'password',
      maxLength: 128,
      minLength: setup ? 8 : undefined,
      autocomplete: setup ? 'new-password' : 'current-password',
    }),
    setup &&
      h(
        'label',
        { class: 'check' },
        h('input', { type: 'checkbox', name: 'termsVersion', required: true }),
        h('span', null, 'I accept the terms of use.'),
      ),
    !setup &&
      h(
        'p',
        { class: 'help' },
        paired
          ? 'Use a previously issued offline code or sign in as the local administrator on the booth computer.'
          : 'Use your Pellora Lighting console account.',
      ),
    h('p', { class: 'form-error', role: 'alert' }, error),
    h(
      'button',
      { type: 'submit', class: 'primary', disabled: busy },
      setup ? 'Create administrator' : 'Sign in',
    ),
  );
}

export function SignInScreen() {
  const session = state.session ?? {};
  const setup = !!session.setup;
  useEffect(() => {
    if (setup) return undefined;
    const timer = window.setInterval(async () => {
      try {
        const next = await consoleRequest('session');
        if (state.screen !== 'sign-in') return;
        if (next.user) return;
        if (
          next.locked !== state.locked ||
          next.canSignOut !== state.canSignOut ||
          next.operatorMode !== state.operatorMode
        ) {
          update({
            session: next,
            locked: !!next.locked,
            canSignOut: !!next.canSignOut,
            operatorMode: next.operatorMode ?? 'users',
          });
        }
      } catch {
        // Keep the screen; the next check tries again.
      }
    }, SESSION_RECHECK_MS);
    return () => clearInterval(timer);
  }, [setup]);
  const layout = signInLayout(session, {
    locked: state.locked,
    operatorMode: state.operatorMode,
    boothComputer: isBoothComputer(window.location.hostname),
  });
  const localForm = h(LocalForm, { setup, paired: layout.paired });
  return h(
    'main',
    { class: 'sign-in' },
    h(
      'section',
      { class: 'sign-in-card', 'aria-labelledby': 'sign-in-heading' },
      h('div', { class: 'brand' }, h('span', { class: 'logo', 'aria-hidden': 'true' }), 'Pellora Lighting'),
      h('h1', { id: 'sign-in-heading' }, layout.heading),
      layout.lead && h('p', { class: 'lead' }, layout.lead),
      state.signInProblem &&
        h('p', { class: 'form-error sign-in-problem', role: 'alert' }, state.signInProblem),
      layout.register && h(WorkspaceButton, { label: 'Register this Booth', action: registerBooth }),
      layout.operatorEntry && h(OperatorEntry, { operatorMode: state.operatorMode }),
      layout.operatorEntry && h('h2', null, 'Individual sign-in'),
      layout.personalPin && h(PersonalPinForm, null),
      layout.churchAccount &&
        h(WorkspaceButton, { label: 'Sign In with Church Account', action: () => signInWithChurchAccount() }),
      layout.register && h('h2', null, 'Set up a local administrator'),
      layout.localFolded
        ? h('details', { class: 'local-sign-in' }, h('summary', null, 'Offline or Local Sign-In'), localForm)
        : localForm,
      state.canSignOut &&
        h('button', { type: 'button', class: 'link', onClick: () => signOut() }, 'Sign out of this session'),
    ),
  );
}
