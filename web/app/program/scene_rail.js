// The rail: the show's scenes (with the unsaved draft above them) and the draft's cues.
import { h } from 'preact';
import { useEffect, useRef } from 'preact/hooks';
import { state } from '../state/client_state.js';
import { arrayField, member } from '../../model/json.js';
import { sceneSwatch } from '../../model/scenes.js';
import { MAX_CUES, cuesWithCurrent } from './scene_draft.js';
import { addCue, chooseCue, chooseScene, newScene } from './program_actions.js';
import { showError } from '../shell/notices.js';

/** @typedef {import('../../types.js').SceneDraft} SceneDraft */
/** @typedef {import('../../types.js').DraftCue} DraftCue */

/** "Fade 2 s · Hold 1 s"; a dash for an empty value. @param {DraftCue} cue @param {string} mode */
export function cueTiming(cue, mode) {
  const text = (value) => (typeof value === 'number' && Number.isFinite(value) ? String(value) : '–');
  const fade = `Fade ${text(cue.fade)} s`;
  return mode === 'single' ? fade : `${fade} · Hold ${text(cue.hold)} s`;
}

/** @param {{ draft: SceneDraft }} props */
export function SceneRail({ draft }) {
  const scenes = arrayField(state.show, 'scenes') ?? [];
  const cues = cuesWithCurrent(draft);
  const cueList = useRef(/** @type {HTMLOListElement | null} */ (null));
  useEffect(() => {
    cueList.current?.querySelector('[aria-current="true"]')?.scrollIntoView({ block: 'nearest' });
  }, [draft.id, draft.cueIndex]);
  return h(
    'aside',
    { class: 'panel program-rail' },
    h(
      'section',
      { 'aria-labelledby': 'program-scenes-heading' },
      h(
        'div',
        { class: 'panel-head' },
        h('h2', { id: 'program-scenes-heading' }, 'Scenes'),
        h(
          'button',
          { type: 'button', class: 'secondary', onClick: () => newScene().catch(showError) },
          'New',
        ),
      ),
      draft.sceneId === null &&
        h(
          'p',
          { class: 'draft-name', 'aria-current': 'true' },
          h('span', { class: 'color-mark', style: { background: sceneSwatch(draft.color) } }),
          draft.name.trim() || 'New scene',
        ),
      h(
        'ul',
        { class: 'scene-list' },
        scenes.map((scene) =>
          h(
            'li',
            { key: scene.id },
            h(
              'button',
              {
                type: 'button',
                class: 'scene-entry',
                'aria-current': scene.id === draft.id ? 'true' : undefined,
                onClick: () => chooseScene(scene.id).catch(showError),
              },
              h('span', {
                class: 'color-mark',
                style: { background: sceneSwatch(scene.color) },
                'aria-hidden': 'true',
              }),
              `${scene.name}${member(scene, 'timeline') !== undefined ? ' · Timeline' : ''}`,
            ),
          ),
        ),
      ),
    ),
    h(
      'section',
      { 'aria-labelledby': 'program-cues-heading' },
      h(
        'div',
        { class: 'panel-head' },
        h('h2', { id: 'program-cues-heading' }, 'Cues'),
        h(
          'button',
          {
            type: 'button',
            class: 'secondary',
            disabled: cues.length >= MAX_CUES,
            onClick: () => {
              try {
                addCue();
              } catch (error) {
                showError(error);
              }
            },
          },
          'Add cue',
        ),
      ),
      h(
        'ol',
        { class: 'cue-list', ref: cueList },
        cues.map((cue, index) =>
          h(
            'li',
            { key: index },
            h(
              'button',
              {
                type: 'button',
                class: 'cue-entry',
                'aria-current': index === draft.cueIndex ? 'true' : undefined,
                onClick: () => chooseCue(index),
              },
              h('strong', null, `Cue ${index + 1}`),
              h('span', { class: 'muted' }, cueTiming(cue, draft.mode)),
            ),
          ),
        ),
      ),
    ),
  );
}
