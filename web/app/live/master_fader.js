// The master intensity fader. While it is held the screen shows the volunteer's value, not the
// console's, so incoming states never pull the fader out from under a finger.
import { h } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { createMasterSender } from './master_sender.js';
import { showError } from '../shell/notices.js';

/** @param {{ master: number, enabled: boolean, ticks?: boolean }} props */
export function MasterFader({ master, enabled, ticks = true }) {
  const [local, setLocal] = useState(/** @type {number | null} */ (null));
  const dragging = useRef(false);
  const sender = useRef(/** @type {ReturnType<typeof createMasterSender> | null} */ (null));
  if (!sender.current) {
    sender.current = createMasterSender({
      onSettled: () => {
        if (!dragging.current) setLocal(null);
      },
      onError: showError,
    });
  }
  useEffect(() => {
    if (!enabled) {
      sender.current?.forget();
      dragging.current = false;
      setLocal(null);
    }
  }, [enabled]);
  const shown = local ?? master;
  /** @param {Event} event */
  const valueOf = (event) => Number(/** @type {HTMLInputElement} */ (event.currentTarget).value);
  const release = (event) => {
    if (!dragging.current) return;
    dragging.current = false;
    sender.current?.release(valueOf(event));
  };
  return h(
    'div',
    { class: 'master' },
    h(
      'label',
      { for: 'master-fader', class: 'master-label' },
      h('span', null, 'Master intensity'),
      h('strong', null, `${shown}%`),
    ),
    h('input', {
      id: 'master-fader',
      type: 'range',
      min: 0,
      max: 100,
      step: 1,
      value: shown,
      disabled: !enabled,
      onPointerDown: () => (dragging.current = true),
      onInput: (event) => {
        const value = valueOf(event);
        setLocal(value);
        sender.current?.move(value);
      },
      onPointerUp: release,
      onPointerCancel: release,
      onChange: (event) => {
        // Keyboard changes have no press and release; send them as a release so they go at once.
        if (dragging.current) return;
        sender.current?.release(valueOf(event));
      },
    }),
    ticks &&
      h(
        'div',
        { class: 'ticks', 'aria-hidden': 'true' },
        h('span', null, '0%'),
        h('span', null, '50%'),
        h('span', null, '100%'),
      ),
  );
}
