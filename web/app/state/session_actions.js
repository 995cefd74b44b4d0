// Start-up (finishing a workspace flow when the workspace sent the browser back), sign-in, sign-out
// and lock on the booth. Showing the sign-in screen forgets everything the previous user could see.
import { h } from 'preact';
import { state, update, resetState } from './client_state.js';
import { applyState } from './apply_state.js';
import { consoleRequest } from './console_request.js';
import { closeEventStream, openEventStream, setStreamHandlers } from './event_stream.js';
import { closeDialog, openDialog } from '../shell/dialog.js';
import { flushEditors, navigate, routeFromAddress } from '../shell/navigation.js';
import { stopStagePreview } from './stage_preview_poll.js';
import { parseWorkspaceFragment } from './sign_in_rules.js';
import { signInWithChurchAccount } from './workspace_sign_in.js';

/** @typedef {import('../../types.js').User} User */
/** @typedef {import('../../types.js').Session} Session */

const WORKSPACE_FRAGMENT = /^#(registered-booth|open-booth|booth-session)=/;

/** @param {Session} session @param {string | null} [problem] a failure to show on the sign-in screen */
export function showSignIn(session, problem = null) {
  closeEventStream();
  stopStagePreview();
  closeDialog();
  resetState();
  update({
    screen: 'sign-in',
    session,
    locked: !!session?.locked,
    canSignOut: !!session?.canSignOut,
    operatorMode: typeof session?.operatorMode === 'string' ? session.operatorMode : 'users',
    connected: false,
    signInProblem: problem,
  });
  document.title = 'Sign in · Pellora Lighting';
}

/** @param {string | null} [problem] */
async function showSignInFromSession(problem = null) {
  try {
    showSignIn(await consoleRequest('session'), problem);
  } catch {
    showSignIn({ locked: state.locked, canSignOut: false, operatorMode: 'users' }, problem);
  }
}

/** @param {User} user */
async function enterWithUser(user) {
  const full = await consoleRequest('state');
  update({ user, screen: 'frame', connected: true });
  applyState(full);
  openEventStream();
  await navigate(routeFromAddress(), { replace: true });
}

/**
 * Workspace hand-over fragments carry sign-in secrets. They are taken out of the address and the
 * history before anything else runs, so they never sit in the back list or a bookmark.
 */
function takeWorkspaceFragment() {
  const hash = window.location.hash;
  if (!WORKSPACE_FRAGMENT.test(hash)) return null;
  history.replaceState(history.state, '', window.location.pathname + window.location.search);
  return hash;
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
      h(
        'p',
        null,
        'Keep this recovery login somewhere safe. It is shown only this once, and it signs in on the booth computer while the workspace cannot be reached.',
      ),
      h(
        'dl',
        { class: 'recovery' },
        h('dt', null, 'Username'),
        h('dd', null, String(recovery.username ?? '')),
        h('dt', null, 'Password'),
        h('dd', null, String(recovery.password ?? '')),
      ),
    ),
  });
}

/**
 * Carries out what the workspace asked for in the address it returned to.
 * @param {NonNullable<ReturnType<typeof parseWorkspaceFragment>>} fragment
 */
async function finishWorkspaceFlow(fragment) {
  if (fragment.kind === 'open-booth') return signInWithChurchAccount(fragment.id);
  if (fragment.kind === 'booth-session') {
    await signIn('booth/sign-in/complete', { id: fragment.id, code: fragment.code });
    return undefined;
  }
  const reply = await signIn('booth/registration/complete', { id: fragment.id });
  if (reply?.recovery && typeof reply.recovery === 'object') showRecovery(reply.recovery, reply.church);
  return undefined;
}

export async function startLan() {
  setStreamHandlers({ onLocked: () => showLocked(), onSignedOut: (session) => showSignIn(session) });
  const fragment = parseWorkspaceFragment(takeWorkspaceFragment() ?? '');
  if (fragment) {
    try {
      await finishWorkspaceFlow(fragment);
      return;
    } catch (failure) {
      await showSignInFromSession(failure instanceof Error ? failure.message : String(failure));
      return;
    }
  }
  try {
    const session = await consoleRequest('session');
    if (session.user) await enterWithUser(session.user);
    else showSignIn(session);
  } catch {
    update({
      screen: 'unavailable',
      startupMessage: 'The console is unavailable. Reload the page to reconnect.',
    });
  }
}

async function showLocked() {
  await showSignInFromSession();
  update({ locked: true });
}

/**
 * Any sign-in: the reply's user replaces whoever was signed in on this page.
 * @param {'login' | 'setup' | 'operator-login' | 'personal-pin-login' | 'booth/sign-in/complete' | 'booth/registration/complete'} route
 * @param {Record<string, unknown>} body
 * @returns {Promise<any>} the console's reply
 */
export async function signIn(route, body) {
  const reply = await consoleRequest(route, { method: 'POST', body });
  closeEventStream();
  closeDialog();
  resetState();
  await enterWithUser(reply.user);
  return reply;
}

export async function signOut() {
  await flushEditors();
  try {
    await consoleRequest('logout', { method: 'POST' });
  } finally {
    await showSignInFromSession();
  }
}

export async function lockBooth() {
  await flushEditors();
  await consoleRequest('lock', { method: 'POST' });
  await showSignInFromSession();
}
