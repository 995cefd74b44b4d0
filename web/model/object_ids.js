// The ids the show edits give new objects: a prefix ("fixture", "group"), a hyphen and 24 hexadecimal
// digits from 12 random bytes. Edits take the maker as an argument so that tests can predict the ids.

/**
 * @param {string} prefix
 * @returns {string}
 */
export function randomId(prefix) {
  const bytes = new Uint8Array(12);
  globalThis.crypto.getRandomValues(bytes);
  return `${prefix}-${Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('')}`;
}
