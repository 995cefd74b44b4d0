// The Program screen: the rail of scenes and cues, the scene's details, the fixture board and the
// channel controls for the selection.
import { h } from 'preact';
import { useEffect } from 'preact/hooks';
import { state } from '../state/client_state.js';
import { formatRoute } from '../state/route.js';
import { currentDraft } from './draft_store.js';
import { PageHead } from './page_head.js';
import { SceneRail } from './scene_rail.js';
import { SceneDetails } from './scene_details.js';
import { ProgramBoard } from './program_board.js';
import { FadersPanel } from './faders_panel.js';
import { PixelEffectsPanel } from './pixel_effects_panel.js';
import { SceneManagement } from './scene_management.js';
import { onProgramKey } from './keyboard.js';
import './show_changes.js';
import './page_lifecycle.js';

/** @typedef {import('../../types.js').SceneDraft} SceneDraft */

/** The address of the draft: its saved scene and, past the first, its cue. @param {SceneDraft} draft */
export const programAddress = (draft) =>
  formatRoute('program', {
    scene: draft.sceneId ?? null,
    cue: draft.cueIndex > 0 ? draft.cueIndex + 1 : null,
  });

export function ProgramScreen() {
  const draft = currentDraft();
  useEffect(() => {
    window.addEventListener('keydown', onProgramKey);
    return () => window.removeEventListener('keydown', onProgramKey);
  }, []);
  const address = programAddress(draft);
  useEffect(() => {
    if (state.page === 'program' && window.location.hash !== address)
      history.replaceState(history.state, '', address);
  }, [address]);
  return h(
    'div',
    { class: 'program' },
    h(PageHead, { draft }),
    h(
      'div',
      { class: 'program-columns' },
      h(SceneRail, { draft }),
      h(
        'div',
        { class: 'program-main' },
        h(SceneDetails, { draft }),
        h(ProgramBoard, { draft }),
        h(PixelEffectsPanel, { draft }),
        h(SceneManagement, { draft }),
      ),
      h(FadersPanel, { draft }),
    ),
  );
}
