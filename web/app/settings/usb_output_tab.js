// The USB Output tab: the Open DMX USB interface's serial port and universe, and the port scan.
import { h } from 'preact';
import { useState } from 'preact/hooks';
import { state } from '../state/client_state.js';
import { showUpdate } from '../state/show_update.js';
import { useFormSave } from './use_form_save.js';
import { showNotice } from '../shell/notices.js';
import { OutputLine } from './output_line.js';
import { scanUsbPorts } from './settings_data.js';

/** The port choices: the saved port first when the scan did not find it, then every scanned port. */
function portChoices() {
  const ports = Array.isArray(state.usbPorts) ? state.usbPorts : [];
  const saved = state.show?.usbOutput?.path;
  /** @type {{ value: string, label: string }[]} */
  const choices = [];
  if (typeof saved === 'string' && saved !== '' && !ports.some((port) => port.path === saved))
    choices.push({ value: saved, label: `${saved} · saved port` });
  for (const port of ports)
    choices.push({
      value: port.path,
      label: port.manufacturer ? `${port.path} · ${port.manufacturer}` : port.path,
    });
  return choices;
}

/** @param {{ revision: number }} props */
function UsbForm({ revision }) {
  const universes = Array.isArray(state.show?.universes) ? state.show.universes : [];
  const saved = state.show?.usbOutput;
  const [path, setPath] = useState(typeof saved?.path === 'string' ? saved.path : '');
  const [universe, setUniverse] = useState(String(saved?.universe ?? universes[0]?.id ?? ''));
  const { error, busy, submitWith } = useFormSave();
  const choices = portChoices();
  const chosen = choices.some((choice) => choice.value === path) ? path : '';
  const help =
    state.usbPortError ??
    (Array.isArray(state.usbPorts) && state.usbPorts.length === 0
      ? 'No compatible USB serial port found. Check the connection and FTDI driver, then scan again.'
      : 'USB output sends this universe over the cable.');
  return h(
    'form',
    {
      class: 'settings-form',
      onSubmit: submitWith(async () => {
        await showUpdate((show) => {
          show.usbOutput = { path: chosen, universe: Number(universe) };
        }, revision);
        showNotice('USB route saved.');
      }),
    },
    h('p', { class: 'form-error', role: 'alert' }, error),
    h(
      'p',
      { class: 'muted' },
      'Plug in the Open DMX USB (70303) and choose its serial port and patched universe.',
    ),
    h(
      'label',
      { class: 'field' },
      h('span', null, 'USB serial port'),
      h(
        'select',
        {
          value: chosen,
          onChange: (event) => setPath(/** @type {HTMLSelectElement} */ (event.currentTarget).value),
        },
        h('option', { value: '' }, 'Choose a USB serial port'),
        choices.map((choice) => h('option', { key: choice.value, value: choice.value }, choice.label)),
      ),
    ),
    h(
      'label',
      { class: 'field' },
      h('span', null, 'Universe'),
      h(
        'select',
        {
          value: universe,
          onChange: (event) => setUniverse(/** @type {HTMLSelectElement} */ (event.currentTarget).value),
        },
        universes.map((entry) =>
          h('option', { key: entry.id, value: String(entry.id) }, `U${entry.id} · ${entry.name}`),
        ),
      ),
    ),
    h('p', { class: 'muted small', 'data-testid': 'usb-help' }, help),
    h('button', { type: 'submit', class: 'primary', disabled: busy }, 'Save USB route'),
  );
}

export function UsbOutputTab() {
  const lan = state.mode === 'lan';
  return h(
    'section',
    { class: 'panel', 'aria-labelledby': 'usb-heading' },
    h(
      'div',
      { class: 'panel-head' },
      h(
        'div',
        null,
        h('h2', { id: 'usb-heading' }, 'ENTTEC Open DMX USB'),
        h('p', { class: 'muted' }, 'One DMX universe from the desktop'),
      ),
      lan &&
        h(
          'button',
          { type: 'button', class: 'secondary', disabled: state.usbScanning, onClick: () => scanUsbPorts() },
          'Scan ports',
        ),
    ),
    lan
      ? [
          h(OutputLine, { usb: true, key: 'line' }),
          h(UsbForm, { key: state.revision, revision: state.revision }),
        ]
      : h(
          'p',
          { class: 'muted' },
          'Connect the interface to the computer running the Pellora Lighting desktop console.',
        ),
  );
}
