// A page's row of tabs: each tab is a route, and the arrow keys, Home and End move between them.
import { h } from 'preact';
import { navigate } from './navigation.js';

/**
 * @param {{ page: string, label: string, tabs: { key: string, label: string }[], selected: string }} props `page` is the route the tabs belong to; each tab's id is
 *   `${page}-tab-${key}` and it controls the panel `${page}-panel`.
 */
export function TabStrip({ page, label, tabs, selected }) {
  /** @param {string} key */
  const open = (key) => navigate({ page, params: { tab: key } });
  /** @param {KeyboardEvent} event @param {string} current */
  const onKeyDown = (event, current) => {
    const at = tabs.findIndex((tab) => tab.key === current);
    const next = { ArrowRight: at + 1, ArrowLeft: at - 1, Home: 0, End: tabs.length - 1 }[event.key];
    if (next === undefined) return;
    event.preventDefault();
    const target = tabs[(next + tabs.length) % tabs.length];
    open(target.key).then(() => document.getElementById(`${page}-tab-${target.key}`)?.focus());
  };
  return h(
    'div',
    { class: 'tab-strip', role: 'tablist', 'aria-label': label },
    tabs.map((tab) =>
      h(
        'button',
        {
          key: tab.key,
          type: 'button',
          role: 'tab',
          id: `${page}-tab-${tab.key}`,
          'aria-selected': tab.key === selected ? 'true' : 'false',
          'aria-controls': `${page}-panel`,
          tabIndex: tab.key === selected ? 0 : -1,
          onClick: () => open(tab.key),
          onKeyDown: (event) => onKeyDown(event, tab.key),
        },
        tab.label,
      ),
    ),
  );
}
