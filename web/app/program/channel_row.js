// One control row of the faders panel.
import { h } from 'preact';
import {
  controlScope,
  hasTransitionButton,
  showsRanges,
  transitionState,
  writeFull,
} from './channel_controls.js';
import { rangeOptions, writeControlValue, writeOption } from './value_writing.js';
import { setTransition, writeLevels } from './program_actions.js';
import { readChannelValue } from '../../model/channel_values.js';

/** @typedef {import('./channel_controls.js').Control} Control */

const MAX_OPTION_BUTTONS = 5;
const TRANSITION_NAMES = { snap: 'Snap', fade: 'Fade', mixed: 'Mixed' };
const TRANSITION_MARKS = { profile: 'P', snap: 'S', fade: 'F', mixed: '–' };
const NEXT = { profile: 'snap', snap: 'fade', fade: 'profile', mixed: 'profile' };

/** @param {Control} control @param {number} byte */
const setValue = (control, byte) =>
  writeLevels(writeControlValue(control, byte, writeFull), `value:${control.key}`);

/** @param {{ control: Control, transitions: Record<string, Record<string, string>> }} props */
function TransitionButton({ control, transitions }) {
  const { current, profileName } = transitionState(control, transitions);
  const nameOf = (which) => (which === 'profile' ? `Profile (${profileName})` : TRANSITION_NAMES[which]);
  const next = NEXT[current];
  return h(
    'button',
    {
      type: 'button',
      class: 'transition-button',
      'aria-label': `${control.name} transition. ${nameOf(current)}. Next ${nameOf(next)}.`,
      title: nameOf(current),
      onClick: () => setTransition(control, next),
    },
    TRANSITION_MARKS[current],
  );
}

/** @param {{ control: Control }} props */
function RangeOptions({ control }) {
  const options = rangeOptions(control);
  const total = control.targets.length;
  const label = (option) =>
    option.bindings.length < total ? `${option.name} (${option.bindings.length}/${total})` : option.name;
  const choose = (option) => writeLevels(writeOption(option, null, writeFull), null);
  const active = options.find((option) => option.active);
  const chooser =
    options.length <= MAX_OPTION_BUTTONS
      ? h(
          'div',
          { class: 'option-buttons', role: 'group', 'aria-label': control.name },
          options.map((option) =>
            h(
              'button',
              {
                key: option.id,
                type: 'button',
                class: 'option',
                'aria-pressed': option.active ? 'true' : 'false',
                onClick: () => choose(option),
              },
              label(option),
            ),
          ),
        )
      : h(
          'select',
          {
            'aria-label': `${control.name}: Choose mode`,
            value: active ? active.id : '',
            onChange: (event) => {
              const option = options.find(
                (entry) => entry.id === /** @type {HTMLSelectElement} */ (event.currentTarget).value,
              );
              if (option) choose(option);
            },
          },
          h('option', { value: '', disabled: true }, 'Choose mode'),
          options.map((option) => h('option', { key: option.id, value: option.id }, label(option))),
        );
  const variable = active && active.variable;
  const first = variable ? active.bindings[0] : null;
  const position =
    first && first.range.max > first.range.min
      ? Math.round(
          ((readChannelValue(first.target.profile, first.target.slot, first.target.levels) -
            first.range.min) /
            (first.range.max - first.range.min)) *
            1000,
        )
      : 0;
  return h(
    'div',
    { class: 'range-options' },
    chooser,
    variable &&
      h('input', {
        type: 'range',
        min: 0,
        max: 1000,
        value: Math.max(0, Math.min(1000, position)),
        'aria-label': `${active.name} level`,
        onInput: (event) =>
          writeLevels(
            writeOption(
              active,
              Number(/** @type {HTMLInputElement} */ (event.currentTarget).value) / 1000,
              writeFull,
            ),
            `option:${control.key}`,
          ),
      }),
  );
}

/** @param {{ control: Control, selected: number, transitions: Record<string, Record<string, string>> }} props */
export function ChannelRow({ control, selected, transitions }) {
  const caption = h(
    'div',
    { class: 'channel-caption' },
    h('strong', null, control.name),
    h('span', { class: 'muted' }, ` · ${controlScope(control, selected)}`),
  );
  let body;
  if (control.relay) {
    const on = control.targets.every((target) => target.levels[target.slot] === 255);
    const off = control.targets.every((target) => target.levels[target.slot] === 0);
    body = h(
      'div',
      { class: 'relay-row' },
      h('span', { class: 'muted' }, 'Always snaps'),
      h(
        'button',
        {
          type: 'button',
          class: 'relay-toggle',
          'aria-pressed': on ? 'true' : 'false',
          'aria-label': `${control.name}: ${on ? 'On' : off ? 'Off' : 'Mixed'}`,
          onClick: () => setValue(control, on ? 0 : 255),
        },
        on ? 'On' : off ? 'Off' : 'Mixed',
      ),
    );
  } else if (showsRanges(control)) {
    body = h(RangeOptions, { control });
  } else {
    body = h(
      'div',
      { class: 'fader-row' },
      h('input', {
        type: 'range',
        min: 0,
        max: 255,
        value: control.value,
        'aria-label': control.name,
        onInput: (event) =>
          setValue(control, Number(/** @type {HTMLInputElement} */ (event.currentTarget).value)),
      }),
      h('input', {
        type: 'number',
        class: 'dmx-value',
        min: 0,
        max: 255,
        step: 1,
        'aria-label': `${control.name} DMX value`,
        placeholder: control.mixed ? 'Mixed' : undefined,
        value: control.mixed ? '' : String(control.value),
        onChange: (event) => {
          const value = /** @type {HTMLInputElement} */ (event.currentTarget).valueAsNumber;
          if (Number.isFinite(value)) setValue(control, Math.max(0, Math.min(255, Math.round(value))));
        },
      }),
    );
  }
  const timing = control.fine
    ? h('span', { class: 'muted linked' }, 'Linked timing')
    : hasTransitionButton(control)
      ? h(TransitionButton, { control, transitions })
      : null;
  return h(
    'li',
    { class: `channel-row${control.mixed ? ' mixed' : ''}`, 'data-role': control.role },
    caption,
    h('div', { class: 'channel-body' }, body, timing),
  );
}
