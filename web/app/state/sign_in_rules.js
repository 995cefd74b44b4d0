// What the sign-in family offers for a given session, and the checks on what the church workspace
// hands back through the address: decided here, away from the page, so each rule reads as a table.
/** @typedef {import('../../types.js').Session} Session */

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
const CODE = /^[0-9a-f]{64}$/;
const LOOPBACK_HOSTS = new Set(['127.0.0.1', 'localhost', '[::1]', '::1']);

/** The page is open on the booth computer itself, where personal PINs and local recovery work. */
export const isBoothComputer = (hostname = '') => LOOPBACK_HOSTS.has(String(hostname).toLowerCase());

/**
 * @param {Session} session
 * @param {{ locked?: boolean, operatorMode?: string, boothComputer?: boolean }} [view]
 */
export function signInLayout(session, view = {}) {
  const locked = view.locked ?? !!session?.locked;
  const operatorMode = view.operatorMode ?? session?.operatorMode ?? 'users';
  const setup = !!session?.setup;
  const register = setup && !!session?.canRegister;
  const paired = !setup && !!session?.paired;
  let heading = 'Sign in';
  /** @type {string | null} */
  let lead = null;
  if (register) {
    heading = 'Set up your booth';
    lead = 'Sign in with your church administrator account to connect this booth.';
  } else if (setup) {
    heading = 'Create the first admin';
    lead = 'Set up the administrator login for this console.';
  } else if (locked) {
    heading = 'Booth locked';
    lead = 'Sign in to unlock manual controls. The current cue keeps running.';
  }
  return {
    heading,
    lead,
    register,
    operatorEntry: !setup && (operatorMode === 'pin' || (operatorMode === 'open' && !locked)),
    operatorPin: operatorMode === 'pin',
    personalPin: paired && !!view.boothComputer,
    churchAccount: paired,
    /** the local form sits folded under "Offline or Local Sign-In" */
    localFolded: paired,
    paired,
  };
}

/**
 * The workspace flows come back to the booth with one of three fragments. Anything that does not
 * have the exact shape is ignored rather than sent on.
 * @param {string} hash
 * @returns {{ kind: 'registered-booth' | 'open-booth', id: string } | { kind: 'booth-session', id: string, code: string } | null}
 */
export function parseWorkspaceFragment(hash) {
  const match = /^#(registered-booth|open-booth|booth-session)=(.*)$/.exec(String(hash));
  if (!match) return null;
  const [, kind, value] = match;
  if (kind === 'booth-session') {
    const dot = value.indexOf('.');
    const id = value.slice(0, dot);
    const code = value.slice(dot + 1);
    return dot > 0 && UUID.test(id) && CODE.test(code) ? { kind, id, code } : null;
  }
  return UUID.test(value)
    ? { kind: /** @type {'registered-booth' | 'open-booth'} */ (kind), id: value }
    : null;
}

/**
 * Where the booth sends the browser for the workspace's approval. The address comes over the
 * network, so only a web address may move the page: HTTPS, or plain HTTP to this computer.
 * @param {unknown} url
 * @returns {string | null}
 */
export function workspaceAddress(url) {
  if (typeof url !== 'string') return null;
  let parsed;
  try {
    parsed = new URL(url);
  } catch {
    return null;
  }
  if (parsed.username || parsed.password) return null;
  if (parsed.protocol === 'https:') return parsed.href;
  if (parsed.protocol === 'http:' && isBoothComputer(parsed.hostname)) return parsed.href;
  return null;
}
