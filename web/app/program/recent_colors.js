// The recent-colour list in browser storage, per mode and user; another tab's change is picked up
// through the storage event.
import { state, notify } from '../state/client_state.js';
import { readRecentColors, recentColorsKey, writeJson } from '../state/browser_storage.js';
import { effectiveColorPresets } from '../../model/show_document.js';
import { addRecentColor } from './color_tools.js';

const keyNow = () => recentColorsKey(state.mode, state.user);

/** @returns {string[]} */
export const recentColors = () => readRecentColors(keyNow());

/** @param {string} hex */
export function rememberColor(hex) {
  const before = recentColors();
  const after = addRecentColor(before, hex, effectiveColorPresets(state.show));
  if (after === before) return;
  writeJson(keyNow(), after);
  state.recentColors = after;
  notify();
}

if (typeof window !== 'undefined' && typeof window.addEventListener === 'function') {
  window.addEventListener('storage', (event) => {
    if (event.key === keyNow()) {
      state.recentColors = recentColors();
      notify();
    }
  });
}
