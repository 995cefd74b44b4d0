// Start-up, sign-in, sign-out and lock on the booth. Showing the sign-in screen forgets everything
// the previous user could see.
import { state, update, resetState } from '../state/client_state.js';
import { applyState } from '../state/apply_state.js';
import { consoleRequest } from '../state/console_request.js';
import { closeEventStream, openEventStream, setStreamHandlers } from './event_stream.js';
import { closeDialog } from '../shell/dialog.js';
import { flushEditors, navigate, routeFromAddress } from '../shell/navigation.js';
import { stopStagePreview } from '../live/stage_preview_poll.js';

const WORKSPACE_FRAGMENT = /^#(registered-booth|open-booth|booth-session)=/;

/** @param {any} session */
export function showSignIn(session) {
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
  });
  document.title = 'Sign in · Pellora Lighting';
}

async function showSignInFromSession() {
  try {
    showSignIn(await consoleRequest('session'));
  } catch {
    showSignIn({ locked: state.locked, canSignOut: false, operatorMode: 'users' });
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
  takeWorkspaceFragment();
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
 * @param {'login' | 'setup' | 'operator-login'} route
 * @param {Record<string, unknown>} body
 */
export async function signIn(route, body) {
  const reply = await consoleRequest(route, { method: 'POST', body });
  closeEventStream();
  resetState();
  await enterWithUser(reply.user);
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
