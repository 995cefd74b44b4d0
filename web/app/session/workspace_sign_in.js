// The booth's side of the church workspace's browser flows: registering the booth, signing in with
// a church account, and finishing either when the workspace sends the browser back.
import { h } from 'preact';
import { consoleRequest, REQUEST_FAILED } from '../state/console_request.js';
import { openDialog } from '../shell/dialog.js';
import { workspaceAddress } from './sign_in_rules.js';
import { signIn } from './session_actions.js';

/** @param {any} reply */
function goToWorkspace(reply) {
  const address = workspaceAddress(reply?.url);
  if (!address) throw new Error(REQUEST_FAILED);
  window.location.assign(address);
}

export async function registerBooth() {
  goToWorkspace(await consoleRequest('booth/registration', { method: 'POST', body: {} }));
}

/** @param {string} [booth] the booth the workspace asked to open, when it asked */
export async function signInWithChurchAccount(booth) {
  goToWorkspace(await consoleRequest('booth/sign-in', { method: 'POST', body: booth ? { booth } : {} }));
}

/** @param {any} recovery @param {unknown} church */
function showRecovery(recovery, church) {
  openDialog({
    title: 'Booth registered',
    submitLabel: null,
    body: h(
      'div',
      { class: 'fields' },
      typeof church === 'string' && church !== '' && h('p', null, `This booth now belongs to ${church}.`),
      h('p', null, 'Keep this recovery login somewhere safe. It is shown only this once, and it signs in on the booth computer while the workspace cannot be reached.'),
      h('dl', { class: 'recovery' }, h('dt', null, 'Username'), h('dd', null, String(recovery.username ?? '')), h('dt', null, 'Password'), h('dd', null, String(recovery.password ?? ''))),
    ),
  });
}

/**
 * Carries out what the workspace asked for in the address it returned to.
 * @param {NonNullable<ReturnType<typeof import('./sign_in_rules.js').parseWorkspaceFragment>>} fragment
 */
export async function finishWorkspaceFlow(fragment) {
  if (fragment.kind === 'open-booth') return signInWithChurchAccount(fragment.id);
  if (fragment.kind === 'booth-session') {
    await signIn('booth/sign-in/complete', { id: fragment.id, code: fragment.code });
    return undefined;
  }
  const reply = await signIn('booth/registration/complete', { id: fragment.id });
  if (reply?.recovery && typeof reply.recovery === 'object') showRecovery(reply.recovery, reply.church);
  return undefined;
}
