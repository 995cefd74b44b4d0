// The Settings page: its header, the tab bar and the open tab, whose data loads when it opens.
import { h } from 'preact';
import { useEffect } from 'preact/hooks';
import { state } from '../state/client_state.js';
import { TabStrip } from '../shell/tab_strip.js';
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
    h(TabStrip, {
      page: 'settings',
      label: 'Settings sections',
      tabs,
      selected: open.key,
    }),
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
