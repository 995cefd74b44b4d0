// The booth's side of the church workspace's browser flows: registering the booth and signing in
// with a church account. Both leave the page for the workspace; the start-up finishes them when the
// workspace sends the browser back.
import { consoleRequest, REQUEST_FAILED } from './console_request.js';
import { workspaceAddress } from './sign_in_rules.js';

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
