// The interface's entry point: picks the mode from the page, starts it and draws whichever
// screen the client state asks for.
import { h, render } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { state, subscribe, update } from './state/client_state.js';
import { SignInScreen } from './session/sign_in_screen.js';
import { startLan } from './session/session_actions.js';
import { Frame } from './shell/frame.js';
import { DialogHost } from './shell/dialog.js';
import { NoticeLine } from './shell/notices.js';
import { followAddressChanges } from './shell/navigation.js';
import { startPreview } from './preview/preview_start.js';
import { memo } from './shell/memo.js';

// Both follow their own announcements, not the client state.
const Notices = memo(NoticeLine);
const Dialogs = memo(DialogHost);

function App() {
  const [, setVersion] = useState(0);
  useEffect(() => {
    const redraw = () => setVersion((version) => version + 1);
    const unsubscribe = subscribe(redraw);
    // Start-up may have changed the state before this subscription existed.
    redraw();
    return unsubscribe;
  }, []);
  let screen;
  if (state.screen === 'sign-in') screen = h(SignInScreen, null);
  else if (state.screen === 'frame') screen = h(Frame, null);
  else if (state.screen === 'unavailable') screen = h('main', { class: 'loading' }, h('p', null, state.startupMessage));
  else screen = h('main', { class: 'loading' }, h('p', null, 'Opening Pellora Lighting…'));
  return h('div', { class: 'app', 'data-screen': state.screen }, screen, h(Notices, null), h(Dialogs, null));
}

const root = document.getElementById('app');
if (root) {
  root.textContent = '';
  render(h(App, null), root);
  followAddressChanges();
  const started = state.mode === 'lan' ? startLan() : startPreview();
  started.catch((error) => {
    console.error(error);
    update({ screen: 'unavailable', startupMessage: 'The console is unavailable. Reload the page to reconnect.' });
  });
}
