// The Colors tab: the six colour wheel presets of the show, each a picker and its hex text kept in
// step with each other.
import { h } from 'preact';
import { useState } from 'preact/hooks';
import { state } from '../state/client_state.js';
import { showUpdate } from '../state/show_update.js';
import { useFormSave } from './use_form_save.js';
import { showNotice } from '../shell/notices.js';
import { effectiveColorPresets } from '../../model/show_document.js';
import { isRgbColor } from '../../model/value_rules.js';

/** @param {{ revision: number, presets: string[] }} props */
function PresetForm({ revision, presets }) {
  const [values, setValues] = useState(presets);
  const { error, busy, submitWith } = useFormSave();
  /** @param {number} index @param {string} value */
  const set = (index, value) => setValues(values.map((entry, at) => (at === index ? value : entry)));
  return h(
    'form',
    {
      class: 'settings-form',
      onSubmit: submitWith(async () => {
        await showUpdate((show) => {
          show.colorPresets = values.map((value) => value.toUpperCase());
        }, revision);
        showNotice('Color presets saved.');
      }),
    },
    h(
      'div',
      { class: 'preset-grid' },
      values.map((value, index) =>
        h(
          'div',
          { class: 'field preset', key: index },
          h('label', { for: `preset-${index}` }, `Preset ${index + 1}`),
          h(
            'div',
            { class: 'preset-inputs' },
            h('input', {
              type: 'color',
              'aria-label': `Preset ${index + 1} color`,
              value: isRgbColor(value) ? value.toLowerCase() : '#000000',
              onInput: (event) =>
                set(index, /** @type {HTMLInputElement} */ (event.currentTarget).value.toUpperCase()),
            }),
            h('input', {
              id: `preset-${index}`,
              required: true,
              maxLength: 7,
              pattern: '#[0-9A-Fa-f]{6}',
              title: 'Enter a six-digit hex color, such as #FF0000',
              value,
              onInput: (event) => set(index, /** @type {HTMLInputElement} */ (event.currentTarget).value),
            }),
          ),
        ),
      ),
    ),
    h('p', { class: 'form-error', role: 'alert' }, error),
    h('button', { type: 'submit', class: 'primary', disabled: busy }, 'Save colors'),
  );
}

export function ColorsTab() {
  const presets = effectiveColorPresets(state.show).map((value) => String(value).toUpperCase());
  return h(
    'section',
    { class: 'panel', 'aria-labelledby': 'colors-heading' },
    h('div', { class: 'panel-head' }, h('h2', { id: 'colors-heading' }, 'Color wheel presets')),
    h(
      'p',
      { class: 'muted' },
      'Choose the six colors shown under the wheel for this show. The last two swatches hold your recent colors on this device.',
    ),
    h(PresetForm, { key: state.revision, revision: state.revision, presets }),
  );
}
