// The DMX Output tab: one Art-Net route per universe, a node address and a port address each.
import { h } from 'preact';
import { useState } from 'preact/hooks';
import { state } from '../state/client_state.js';
import { showUpdate } from '../state/show_update.js';
import { useFormSave } from './use_form_save.js';
import { showNotice } from '../shell/notices.js';
import { OutputLine } from './output_line.js';
import { artNetAddressText, routeAddress } from './settings_text.js';

/** @typedef {import('../../types.js').Show} Show */

/** @param {string} text */
const wholeNumber = (text) => (/^\d+$/.test(text.trim()) ? Number(text.trim()) : NaN);

/** @param {{ revision: number, show: Show }} props */
function RoutesForm({ revision, show }) {
  const universes = Array.isArray(show?.universes) ? show.universes : [];
  const routes = Array.isArray(show?.outputs) ? show.outputs : [];
  const [rows, setRows] = useState(() =>
    universes.map((universe) => ({
      universe: universe.id,
      name: universe.name,
      host: routes.find((route) => route.universe === universe.id)?.host ?? '',
      address: String(routeAddress(show, universe.id)),
    })),
  );
  const { error, busy, submitWith } = useFormSave();
  /** @param {number} index @param {object} change */
  const edit = (index, change) =>
    setRows(rows.map((row, at) => (at === index ? { ...row, ...change } : row)));
  return h(
    'form',
    {
      class: 'settings-form',
      onSubmit: submitWith(async () => {
        await showUpdate((next) => {
          next.outputs = rows
            .filter((row) => row.host.trim() !== '')
            .map((row) => ({
              universe: row.universe,
              host: row.host.trim(),
              portAddress: wholeNumber(row.address),
            }));
        }, revision);
        showNotice('Output routes saved.');
      }),
    },
    rows.map((row, index) => {
      const address = wholeNumber(row.address);
      return h(
        'fieldset',
        { class: 'route-row', key: row.universe, 'aria-label': `Universe ${row.universe}` },
        h(
          'div',
          { class: 'route-title' },
          h('strong', null, `Universe ${row.universe}`),
          h('span', { class: 'muted' }, row.name),
          h(
            'span',
            { class: 'route-address', 'data-testid': 'art-net-address' },
            Number.isInteger(address) && address <= 32767 ? artNetAddressText(address) : '—',
          ),
        ),
        h(
          'label',
          { class: 'field' },
          h('span', null, 'Node IPv4 address'),
          h('input', {
            maxLength: 15,
            value: row.host,
            inputMode: 'decimal',
            onInput: (event) =>
              edit(index, { host: /** @type {HTMLInputElement} */ (event.currentTarget).value }),
          }),
        ),
        h(
          'label',
          { class: 'field' },
          h('span', null, 'Art-Net address'),
          h('input', {
            type: 'number',
            min: 0,
            max: 32767,
            step: 1,
            value: row.address,
            onInput: (event) =>
              edit(index, { address: /** @type {HTMLInputElement} */ (event.currentTarget).value }),
          }),
        ),
      );
    }),
    h(
      'p',
      { class: 'muted small' },
      'Clear a node’s IP address to remove its route. The ODE Mk3 ships with Art-Net addresses 0 and 1.',
    ),
    h('p', { class: 'form-error', role: 'alert' }, error),
    h('button', { type: 'submit', class: 'primary', disabled: busy }, 'Save routes'),
  );
}

export function DmxOutputTab() {
  return h(
    'section',
    { class: 'panel', 'aria-labelledby': 'artnet-heading' },
    h('div', { class: 'panel-head' }, h('h2', { id: 'artnet-heading' }, 'Art-Net output')),
    h(OutputLine, null),
    h(
      'p',
      { class: 'muted' },
      state.mode === 'lan'
        ? 'Send UDP unicast to a node on the church LAN. Match each port’s Art-Net address in the node’s settings.'
        : 'Save route settings in the show file. Physical DMX output runs on the LAN console.',
    ),
    h(RoutesForm, { key: state.revision, revision: state.revision, show: state.show }),
  );
}
