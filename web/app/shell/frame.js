// The page, and the one module that draws screens: the sign-in screen, or the signed-in frame
// (sidebar, top bar, the Take Control bar and the current screen), under the notice line and the
// dialog host.
import { h } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { state, subscribe, deviceMayControlLive } from '../state/client_state.js';
import { pageTitle, roleName, visiblePages } from '../state/route.js';
import { StatusChip } from './output_status.js';
import { navigate } from './navigation.js';
import { DialogHost, confirmDialog } from './dialog.js';
import { NoticeLine, showError, showNotice } from './notices.js';
import { LiveScreen } from '../live/live_screen.js';
import { ProgramScreen } from '../program/program_screen.js';
import { SettingsScreen } from '../settings/settings_screen.js';
import { LibraryScreen } from '../library/library_screen.js';
import { SignInScreen } from '../sign_in/sign_in_screen.js';
import { takeControl, toggleBlackout } from '../state/live_actions.js';
import { lockBooth, signOut } from '../state/session_actions.js';
import { NavIcon } from './nav_icons.js';
import { memo } from './memo.js';
import { outputStatus } from './output_status.js';

// The frame's parts read the client state but redraw only when the props drawn from it change:
// the page redraws on every state update, and most updates only move playback.
const Sidebar = memo(function Sidebar({ role }) {
  const user = state.user ?? {};
  const name =
    typeof user.name === 'string' && user.name !== ''
      ? user.name
      : state.mode === 'lan'
        ? 'Operator'
        : 'Preview';
  return h(
    'aside',
    { class: 'sidebar' },
    h(
      'div',
      { class: 'brand' },
      h('span', { class: 'logo', 'aria-hidden': 'true' }),
      h('span', { class: 'brand-name' }, 'Pellora Lighting'),
    ),
    h(
      'nav',
      { 'aria-label': 'Console' },
      h('p', { class: 'nav-label' }, 'Console'),
      h(
        'ul',
        null,
        visiblePages(role).map((entry) =>
          h(
            'li',
            { key: entry.page },
            h(
              'a',
              {
                href: `#${entry.page}`,
                'aria-current': state.page === entry.page ? 'page' : undefined,
                title: entry.title,
                onClick: (event) => {
                  event.preventDefault();
                  navigate({ page: entry.page, params: {} });
                },
              },
              h(NavIcon, { page: entry.page }),
              h('span', { class: 'nav-text' }, entry.title),
            ),
          ),
        ),
      ),
    ),
    state.mode === 'lan' &&
      h(
        'div',
        { class: 'account' },
        h('span', { class: 'avatar', 'aria-hidden': 'true' }, name.slice(0, 1).toUpperCase()),
        h('span', { class: 'account-text' }, h('strong', null, name), h('span', null, roleName(role))),
        h(
          'button',
          { type: 'button', class: 'icon-button', onClick: () => signOut().catch(showError) },
          'Sign out',
        ),
      ),
  );
});

const TopBar = memo(function TopBar() {
  const blackout = !!state.playback?.blackout;
  const lan = state.mode === 'lan';
  return h(
    'header',
    { class: 'top-bar' },
    h('p', { class: 'show-name' }, state.show?.name ?? ''),
    h(
      'div',
      { class: 'top-actions' },
      lan &&
        state.user?.username &&
        h(
          'button',
          {
            type: 'button',
            class: 'secondary',
            onClick: () =>
              confirmDialog(
                'Lock this booth?',
                'All connected screens will lock. Current playback continues. Sign in again with an individual account or the configured shared PIN to unlock.',
                'Lock booth',
                () => lockBooth(),
              ),
          },
          'Lock booth',
        ),
      h(StatusChip, { current: state }),
      h(
        'button',
        {
          type: 'button',
          class: `blackout${blackout ? ' on' : ''}`,
          'aria-pressed': blackout ? 'true' : 'false',
          disabled: !deviceMayControlLive(),
          onClick: () => toggleBlackout(showError, (text) => showNotice(text)),
        },
        blackout ? 'Release blackout' : 'Blackout',
      ),
      lan &&
        h(
          'button',
          { type: 'button', class: 'secondary narrow-only', onClick: () => signOut().catch(showError) },
          'Sign out',
        ),
    ),
  );
});

const TakeControlBar = memo(function TakeControlBar() {
  const [busy, setBusy] = useState(false);
  const other =
    state.liveController !== null &&
    state.liveController !== undefined &&
    state.liveController !== state.user?.deviceId;
  return h(
    'div',
    { class: 'control-bar', hidden: !other },
    h('p', null, 'Live is controlled by another device.'),
    h(
      'button',
      {
        type: 'button',
        class: 'primary',
        disabled: busy || !state.connected,
        onClick: async () => {
          setBusy(true);
          try {
            await takeControl();
          } catch (error) {
            showError(error);
          } finally {
            setBusy(false);
          }
        },
      },
      'Take Control',
    ),
  );
});

function Frame() {
  const role = state.mode === 'lan' ? state.user?.role : 'admin';
  return h(
    'div',
    { class: 'frame' },
    h(Sidebar, { role, user: state.user, page: state.page }),
    h(
      'div',
      { class: 'workspace' },
      h(TopBar, {
        show: state.show?.name,
        user: state.user,
        blackout: !!state.playback?.blackout,
        mayControl: deviceMayControlLive(),
        chip: outputStatus(state).text,
      }),
      state.mode === 'lan' &&
        h(TakeControlBar, { controller: state.liveController, user: state.user, connected: state.connected }),
      h(
        'main',
        { class: 'screen', id: 'screen' },
        state.page === 'live'
          ? h(LiveScreen, null)
          : state.page === 'program'
            ? h(ProgramScreen, null)
            : state.page === 'settings'
              ? h(SettingsScreen, null)
              : state.page === 'library'
                ? h(LibraryScreen, null)
                : h(
                    'section',
                    { class: 'panel' },
                    h('h1', null, pageTitle(state.page)),
                    h(
                      'p',
                      { class: 'muted' },
                      'This screen is not available in this version of the console.',
                    ),
                  ),
      ),
    ),
  );
}

// Both follow their own announcements, not the client state.
const Notices = memo(NoticeLine);
const Dialogs = memo(DialogHost);

export function App() {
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
  else if (state.screen === 'unavailable')
    screen = h('main', { class: 'loading' }, h('p', null, state.startupMessage));
  else screen = h('main', { class: 'loading' }, h('p', null, 'Opening Pellora Lighting…'));
  return h('div', { class: 'app', 'data-screen': state.screen }, screen, h(Notices, null), h(Dialogs, null));
}
