// Moving between pages. A navigation overtaken by a newer one, or by an address change made
// meanwhile, stops silently so the last one wins.
import { state, update } from '../state/client_state.js';
import { allowedPage, formatRoute, pageTitle, parseRoute } from '../state/route.js';
import { closeDialog } from './dialog.js';
import { checkPublishedVersion } from '../state/publication_check.js';

let sequence = 0;

// Editors with pending work (the scene draft) finish it before the page changes or the user leaves.
let editorHooks = {
  flush: async () => {},
  /** @type {(page: string, params: Record<string, string>) => Promise<void> | void} */
  arrive: async () => {},
};

/** @param {typeof editorHooks} hooks */
export function setEditorHooks(hooks) {
  editorHooks = hooks;
}

/** Saves pending edits; a failure stays with its editor, which shows it. */
export const flushEditors = () => editorHooks.flush().catch(() => {});

export const routeFromAddress = () => parseRoute(window.location.hash);

/** @param {string} page @param {Record<string, string>} params */
function addressFor(page, params) {
  if (page === 'settings')
    return formatRoute(page, { tab: params.tab && params.tab !== 'show' ? params.tab : null });
  if (page === 'library') return formatRoute(page, { tab: params.tab === 'catalog' ? 'catalog' : null });
  if (page === 'patch') return formatRoute(page, { universe: params.universe });
  if (page === 'program')
    return formatRoute(page, { view: params.view, scene: params.scene, cue: params.cue });
  return formatRoute(page, {});
}

/**
 * @param {{ page: string | null, params?: Record<string, string> }} route
 * @param {{ replace?: boolean }} [options]
 */
export async function navigate(route, options = {}) {
  const mine = ++sequence;
  const addressAtStart = window.location.href;
  await Promise.resolve();
  if (mine !== sequence || window.location.href !== addressAtStart) return;
  await flushEditors();
  if (mine !== sequence || window.location.href !== addressAtStart) return;
  const role = state.mode === 'lan' ? state.user?.role : 'admin';
  const page = allowedPage(role, route.page);
  const params = route.page === page ? (route.params ?? {}) : {};
  const address = addressFor(page, params);
  if (window.location.hash !== address) {
    if (options.replace) history.replaceState(null, '', address);
    else history.pushState(null, '', address);
  }
  closeDialog();
  await editorHooks.arrive(page, params);
  if (mine !== sequence) return;
  update({
    page,
    setting: page === 'settings' ? params.tab || 'show' : state.setting,
    libraryTab: page === 'library' ? (params.tab === 'catalog' ? 'catalog' : 'profiles') : state.libraryTab,
  });
  document.title = `${pageTitle(page)} · Pellora Lighting`;
  window.scrollTo(0, 0);
  if (page === 'live') checkPublishedVersion();
}

export function followAddressChanges() {
  window.addEventListener('popstate', () => {
    if (state.screen === 'frame') navigate(routeFromAddress(), { replace: true });
  });
  window.addEventListener('hashchange', () => {
    if (state.screen === 'frame') navigate(routeFromAddress(), { replace: true });
  });
}
