// Start-up, sign-in, sign-out and lock on the booth. Showing the sign-in screen forgets everything
// the previous user could see.
import { state, update, resetState } from '../state/client_state.js';
import { applyState } from '../state/apply_state.js';
import { consoleRequest } from '../state/console_request.js';
import { closeEventStream, openEventStream, setStreamHandlers } from './event_stream.js';
import { closeDialog } from '../shell/dialog.js';
import { flushEditors, navigate, routeFromAddress } from '../shell/navigation.js';
import { stopStagePreview } from '../live/stage_preview_poll.js';
import { parseWorkspaceFragment } from './sign_in_rules.js';
import { finishWorkspaceFlow } from './workspace_sign_in.js';

const WORKSPACE_FRAGMENT = /^#(registered-booth|open-booth|booth-session)=/;

/** @param {any} session @param {string | null} [problem] a failure to show on the sign-in screen */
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

/** @param {any} user */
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
    update({ screen: 'unavailable', startupMessage: 'The console is unavailable. Reload the page to reconnect.' });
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
