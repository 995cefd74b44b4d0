// The Settings page: its header, the tab bar and the open tab, whose data loads when it opens.
import { h } from 'preact';
import { useEffect } from 'preact/hooks';
import { state } from '../state/client_state.js';
import { navigate } from '../shell/navigation.js';
import { showError } from '../shell/notices.js';
import { loadTab } from './settings_data.js';
import { ShowsTab } from './shows_tab.js';
import { ColorsTab } from './colors_tab.js';
import { DmxOutputTab } from './dmx_output_tab.js';
import { UsbOutputTab } from './usb_output_tab.js';
import { PixelOutputTab } from './pixel_output_tab.js';
import { TriggersTab } from './triggers_tab.js';
import { UsersTab } from './users_tab.js';
import { UpdatesTab } from './updates_tab.js';

const TABS = [
  { key: 'show', label: 'Shows', screen: ShowsTab },
  { key: 'colors', label: 'Colors', screen: ColorsTab },
  { key: 'output', label: 'DMX Output', screen: DmxOutputTab },
  { key: 'usb', label: 'USB Output', screen: UsbOutputTab },
  { key: 'pixels', label: 'Pixel Output', screen: PixelOutputTab },
  { key: 'triggers', label: 'Wall Triggers', screen: TriggersTab },
  { key: 'users', label: 'Users', screen: UsersTab },
  { key: 'updates', label: 'Updates', screen: UpdatesTab, boothOnly: true },
];

/** @param {string} mode */
export const settingsTabs = (mode) => TABS.filter((tab) => !tab.boothOnly || mode === 'lan');

/**
 * Arrow keys, Home and End move along the tab bar, as in any tab list.
 * @param {KeyboardEvent} event @param {{ key: string }[]} tabs @param {string} current
 */
function moveBetweenTabs(event, tabs, current) {
  const at = tabs.findIndex((tab) => tab.key === current);
  const next = { ArrowRight: at + 1, ArrowLeft: at - 1, Home: 0, End: tabs.length - 1 }[event.key];
  if (next === undefined) return;
  event.preventDefault();
  const target = tabs[(next + tabs.length) % tabs.length];
  navigate({ page: 'settings', params: { tab: target.key } }).then(() =>
    document.getElementById(`settings-tab-${target.key}`)?.focus(),
  );
}

export function SettingsScreen() {
  const tabs = settingsTabs(state.mode);
  const open = tabs.find((tab) => tab.key === state.setting) ?? tabs[0];
  const userKey = state.user?.username ?? state.user?.deviceId ?? '';
  useEffect(() => {
    loadTab(open.key).catch(showError);
  }, [open.key, userKey]);
  return h(
    'div',
    { class: 'settings' },
    h(
      'header',
      { class: 'page-head' },
      h('h1', null, 'Settings'),
      h('a', { class: 'button secondary', href: './downloads/' }, 'Downloads'),
    ),
    h(
      'div',
      { class: 'settings-tabs', role: 'tablist', 'aria-label': 'Settings sections' },
      tabs.map((tab) =>
        h(
          'button',
          {
            key: tab.key,
            type: 'button',
            role: 'tab',
            id: `settings-tab-${tab.key}`,
            'aria-selected': tab === open ? 'true' : 'false',
            'aria-controls': 'settings-panel',
            tabIndex: tab === open ? 0 : -1,
            onClick: () => navigate({ page: 'settings', params: { tab: tab.key } }),
            onKeyDown: (event) => moveBetweenTabs(event, tabs, tab.key),
          },
          tab.label,
        ),
      ),
    ),
    h(
      'div',
      {
        class: 'settings-body',
        role: 'tabpanel',
        id: 'settings-panel',
        'aria-labelledby': `settings-tab-${open.key}`,
      },
      h(open.screen, null),
    ),
  );
}
