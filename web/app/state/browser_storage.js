// Browser storage can be full, disabled or hold another version's values; every read falls back to
// the default instead of failing.
/** @typedef {import('../../types.js').User} User */

export const SHOW_KEY = 'pellora-lighting.show.v1';
export const PREVIEW_LIVE_GRID_KEY = 'pellora-lighting.preview-live-grid.v1';
export const MAP_DISPLAY_KEY = 'pellora-lighting.map-display.v1';
export const LIVE_STAGE_KEY = 'pellora-lighting.live-stage.v1';
export const TIMELINE_LAYOUT_KEY = 'pellora-lighting.timeline-layout.v1';
const RECENT_COLORS_PREFIX = 'pellora-lighting.recent-colors.v1.';

/** @param {string} key @returns {string | null} */
export function readText(key) {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** @param {string} key @returns {unknown} undefined when missing or unreadable */
export function readJson(key) {
  const text = readText(key);
  if (text === null) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

/** @param {string} key @param {string} text @returns {boolean} */
export function writeText(key, text) {
  try {
    window.localStorage.setItem(key, text);
    return true;
  } catch {
    return false;
  }
}

/** @param {string} key @param {unknown} value */
export const writeJson = (key, value) => writeText(key, JSON.stringify(value));

/**
 * Per mode and per user, so two volunteers on one tablet keep separate lists. An email address is
 * never part of the key: storage keys are visible to every script and extension on the origin.
 * @param {string} mode
 * @param {User | null} user
 */
export function recentColorsKey(mode, user) {
  const id = user && typeof user.id === 'string' && user.id !== '' ? user.id : null;
  const username = user && typeof user.username === 'string' && user.username !== '' ? user.username : null;
  return `${RECENT_COLORS_PREFIX}${mode}.${id ?? username ?? 'preview'}`;
}

const RECENT_COLOR = /^#[0-9A-F]{6}$/;

/** @param {string} key @returns {string[]} */
export function readRecentColors(key) {
  const value = readJson(key);
  return Array.isArray(value)
    ? value.filter((entry) => typeof entry === 'string' && RECENT_COLOR.test(entry)).slice(0, 8)
    : [];
}

export const readLiveStageVisible = () => readText(LIVE_STAGE_KEY) === 'true';
