// The scene's own fields and, in a sequence, the editor of the current cue.
import { h } from 'preact';
import { sceneColors } from '../../model/scenes.js';
import { MAX_SCENE_NAME } from './scene_draft.js';
import { edit } from './draft_store.js';
import { addSavedCue, moveCue, removeCue, savedCues } from './program_actions.js';
import { confirmDialog, openDialog } from '../shell/dialog.js';

/** @typedef {import('../../types.js').SceneDraft} SceneDraft */

const MODES = [
  { id: 'single', label: 'Single cue' },
  { id: 'loop', label: 'Loop cues' },
  { id: 'once', label: 'Play cues once' },
];

/** A number field's value: an empty field is not a number. @param {Event} event */
const numberOf = (event) => /** @type {HTMLInputElement} */ (event.currentTarget).valueAsNumber;
const shown = (value) => (typeof value === 'number' && Number.isFinite(value) ? String(value) : '');

/** @param {{ label: string, value: number, max: number, group: string, onValue: (draft: SceneDraft, value: number) => void }} props */
function SecondsField({ label, value, max, group, onValue }) {
  return h(
    'label',
    { class: 'field' },
    h('span', null, label),
    h('input', {
      type: 'number',
      min: 0,
      max,
      step: 0.1,
      value: shown(value),
      onInput: (event) => {
        const value = numberOf(event);
        edit((draft) => onValue(draft, value), group);
      },
    }),
  );
}

function openSavedCueDialog() {
  const entries = savedCues();
  openDialog({
    title: 'Add a saved cue',
    submitLabel: 'Add cue',
    body: h(
      'div',
      { class: 'field' },
      h('label', { for: 'saved-cue' }, 'Copy from'),
      h(
        'select',
        { id: 'saved-cue', name: 'cue' },
        entries.map((entry, index) => h('option', { key: index, value: String(index) }, entry.label)),
      ),
    ),
    action: (fields) => {
      const entry = entries[Number(fields.cue)];
      if (!entry) throw new Error('Choose a cue to copy.');
      addSavedCue(entry.cue);
    },
  });
}

/** @param {{ draft: SceneDraft }} props */
export function SceneDetails({ draft }) {
  const sequence = draft.mode !== 'single';
  return h(
    'section',
    { class: 'panel scene-details', 'aria-label': 'Scene details' },
    h(
      'label',
      { class: 'field' },
      h('span', null, 'Scene name'),
      h('input', {
        type: 'text',
        maxLength: MAX_SCENE_NAME,
        placeholder: 'Name this scene',
        value: draft.name,
        onInput: (event) =>
          edit((d) => (d.name = /** @type {HTMLInputElement} */ (event.currentTarget).value), 'name'),
      }),
    ),
    h(
      'fieldset',
      { class: 'choice-row' },
      h('legend', null, 'Playback'),
      MODES.map((mode) =>
        h(
          'label',
          { key: mode.id, class: 'program-choice' },
          h('input', {
            type: 'radio',
            name: 'program-mode',
            checked: draft.mode === mode.id,
            // One cue is all a single-cue scene holds; remove the others first.
            disabled: mode.id === 'single' && draft.cues.length > 1,
            onChange: () => edit((d) => (d.mode = mode.id)),
          }),
          mode.label,
        ),
      ),
    ),
    !sequence &&
      h(SecondsField, {
        label: 'Fade (s)',
        value: draft.fade,
        max: 60,
        group: 'fade',
        onValue: (d, value) => (d.fade = value),
      }),
    h(
      'fieldset',
      { class: 'choice-row' },
      h('legend', null, 'Cue color'),
      sceneColors.map((color) =>
        h(
          'label',
          { key: color.id, class: 'program-choice color-choice' },
          h('input', {
            type: 'radio',
            name: 'program-color',
            checked: draft.color === color.id,
            onChange: () => edit((d) => (d.color = color.id)),
          }),
          h('span', { class: 'color-mark', style: { background: color.swatch }, 'aria-hidden': 'true' }),
          color.label,
        ),
      ),
    ),
    sequence &&
      h(
        'div',
        { class: 'cue-editor', role: 'group', 'aria-label': `Cue ${draft.cueIndex + 1}` },
        h('h3', null, `Cue ${draft.cueIndex + 1}`),
        h(SecondsField, {
          label: 'Fade (s)',
          value: draft.fade,
          max: 60,
          group: 'fade',
          onValue: (d, value) => (d.fade = value),
        }),
        h(SecondsField, {
          label: 'Hold (s)',
          value: draft.hold,
          max: 3600,
          group: 'hold',
          onValue: (d, value) => (d.hold = value),
        }),
        h(
          'div',
          { class: 'button-row' },
          h(
            'button',
            {
              type: 'button',
              class: 'secondary',
              disabled: draft.cueIndex === 0,
              onClick: () => moveCue(-1),
            },
            'Move earlier',
          ),
          h(
            'button',
            {
              type: 'button',
              class: 'secondary',
              disabled: draft.cueIndex >= draft.cues.length - 1,
              onClick: () => moveCue(1),
            },
            'Move later',
          ),
          h(
            'button',
            {
              type: 'button',
              class: 'secondary',
              disabled: draft.cues.length <= 1,
              onClick: () =>
                confirmDialog(
                  `Remove cue ${draft.cueIndex + 1}?`,
                  'You can undo this in Program.',
                  'Remove cue',
                  () => removeCue(),
                ),
            },
            'Remove cue',
          ),
          h('button', { type: 'button', class: 'secondary', onClick: openSavedCueDialog }, 'Add a saved cue'),
        ),
      ),
    !sequence &&
      h(
        'div',
        { class: 'button-row' },
        h('button', { type: 'button', class: 'secondary', onClick: openSavedCueDialog }, 'Add a saved cue'),
      ),
  );
}
