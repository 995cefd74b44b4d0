// The page address: "#" + page, then "?" and the kept parameters in their fixed order.

export const PAGES = [
  { page: 'live', title: 'Live', roles: null },
  { page: 'program', title: 'Program', roles: ['editor', 'senior_editor', 'admin'] },
  { page: 'map', title: 'Map Editor', roles: ['senior_editor', 'admin'] },
  { page: 'patch', title: 'Patch', roles: ['senior_editor', 'admin'] },
  { page: 'library', title: 'Library', roles: ['senior_editor', 'admin'] },
  { page: 'settings', title: 'Settings', roles: ['admin'] },
];

const PARAMETER_ORDER = ['church', 'show', 'view', 'history', 'tab', 'scene', 'cue', 'universe'];
const KNOWN_PAGES = new Set([...PAGES.map((entry) => entry.page), 'workspace']);

const ROLE_NAMES = {
  admin: 'Administrator',
  senior_editor: 'Senior Editor',
  editor: 'Editor',
  operator: 'Operator',
};

/** @param {unknown} role */
export const roleName = (role) =>
  typeof role === 'string' && Object.hasOwn(ROLE_NAMES, role) ? ROLE_NAMES[role] : 'Operator';

/** @param {unknown} role */
export const isEditorRole = (role) => role === 'editor' || role === 'senior_editor' || role === 'admin';

/** @param {unknown} role @param {string} page */
export function mayOpen(role, page) {
  const entry = PAGES.find((candidate) => candidate.page === page);
  return !!entry && (entry.roles === null || entry.roles.includes(/** @type {string} */ (role)));
}

/** @param {unknown} role */
export const visiblePages = (role) => PAGES.filter((entry) => mayOpen(role, entry.page));

/** @param {string} page */
export const pageTitle = (page) => PAGES.find((entry) => entry.page === page)?.title ?? 'Live';

/**
 * Reads a fragment such as "#patch?universe=2". An unknown page name gives no page.
 * @param {string} hash
 * @returns {{ page: string | null, params: Record<string, string> }}
 */
export function parseRoute(hash) {
  const text = hash.startsWith('#') ? hash.slice(1) : hash;
  const question = text.indexOf('?');
  const name = question < 0 ? text : text.slice(0, question);
  /** @type {Record<string, string>} */
  const params = {};
  if (question >= 0) {
    for (const [key, value] of new URLSearchParams(text.slice(question + 1))) {
      if (PARAMETER_ORDER.includes(key) && !Object.hasOwn(params, key)) params[key] = value;
    }
  }
  return { page: KNOWN_PAGES.has(name) ? name : null, params };
}

/**
 * @param {string} page
 * @param {Record<string, string | number | null | undefined>} [params]
 */
export function formatRoute(page, params = {}) {
  const parts = [];
  for (const key of PARAMETER_ORDER) {
    const value = params[key];
    if (value === undefined || value === null || value === '') continue;
    parts.push(`${encodeURIComponent(key)}=${encodeURIComponent(String(value))}`);
  }
  return `#${page}${parts.length ? `?${parts.join('&')}` : ''}`;
}

/** @param {unknown} role @param {string | null} page */
export const allowedPage = (role, page) => (page && mayOpen(role, page) ? page : 'live');
