// The interface's entry point: takes the mode the page was served in, draws the page and starts
// that mode.
import { h, render } from 'preact';
import { startState, update } from './state/client_state.js';
import { startLan } from './state/session_actions.js';
import { startPreview } from './preview/preview_start.js';
import { App } from './shell/frame.js';
import { followAddressChanges } from './shell/navigation.js';

const root = document.getElementById('app');
if (root) {
  const mode = document.documentElement.dataset.mode || 'preview';
  startState(mode);
  root.textContent = '';
  render(h(App, null), root);
  followAddressChanges();
  const started = mode === 'lan' ? startLan() : startPreview();
  started.catch((error) => {
    console.error(error);
    update({
      screen: 'unavailable',
      startupMessage: 'The console is unavailable. Reload the page to reconnect.',
    });
  });
}
