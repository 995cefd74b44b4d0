// One polite status line for results and errors outside dialogs; it empties 4200 ms after the
// most recent notice, so a quick second notice is not cut short by the first one's timer.
import { h } from 'preact';
import { useEffect, useState } from 'preact/hooks';

export const NOTICE_CLEAR_MS = 4200;

let current = { text: '', error: false };
let timer = 0;
const listeners = new Set();

/** @param {string} text @param {boolean} [error] */
export function showNotice(text, error = false) {
  current = { text, error };
  clearTimeout(timer);
  timer = setTimeout(() => {
    current = { text: '', error: false };
    for (const listener of listeners) listener(current);
  }, NOTICE_CLEAR_MS);
  for (const listener of listeners) listener(current);
}

/** @param {unknown} error */
export const showError = (error) => showNotice(error instanceof Error ? error.message : String(error), true);

export function NoticeLine() {
  const [notice, setNotice] = useState(current);
  useEffect(() => {
    listeners.add(setNotice);
    setNotice(current); // a notice given during start-up, before this line was drawn
    return () => listeners.delete(setNotice);
  }, []);
  return h(
    'p',
    { class: `notice${notice.error ? ' notice-error' : ''}`, role: 'status', 'aria-live': 'polite' },
    notice.text,
  );
}
