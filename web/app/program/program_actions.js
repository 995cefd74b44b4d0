// What the Program controls do to the draft and the show. Scene operations finish the pending
// save first, so that nothing typed before them is lost.
import { state, notify } from '../state/client_state.js';
import { showUpdate } from '../state/show_update.js';
import { arrayField, clone, member } from '../../model/json.js';
import { profileChannels } from '../../model/channel_values.js';
import { randomId } from '../../model/object_ids.js';
import {
  MAX_CUES,
  MAX_SCENE_NAME,
  copyName,
  draftFromScene,
  findScene,
  selectCue,
  sceneRecord,
} from './scene_draft.js';
import { currentDraft, edit, openScene, replaceDraft, startNewScene } from './draft_store.js';
import { SAVE_FAILED, flushDraft } from './save_loop.js';
import { confirmDialog } from '../shell/dialog.js';
import { auditioning, endAudition } from './audition.js';

/** @typedef {import('../../types.js').DraftCue} DraftCue */

export const TOO_MANY_CUES = `A scene can have up to ${MAX_CUES} cues.`;

/** Writes changed level arrays into the cue. @param {Map<string, number[]>} written @param {string | null} group */
export function writeLevels(written, group) {
  if (written.size === 0) return;
  edit((draft) => {
    const values = { ...draft.values };
    for (const [id, levels] of written) values[id] = levels;
    draft.values = values;
  }, group);
}

/**
 * Leaves the draft for another: pending edits are saved first. Edits that could not be saved
 * (a conflict, a refused name) are dropped only when the user says so.
 * @param {string} id the scene opened next ('' for a new one) @param {() => void} open
 */
async function leaveDraft(id, open) {
  await flushDraft();
  const go = async () => {
    if (auditioning() && state.program?.id !== id) await endAudition().catch(() => {});
    open();
  };
  const draft = state.program;
  if (!draft || !draft.dirty) return go();
  confirmDialog(
    'Discard unsaved edits?',
    `${draft.error ?? SAVE_FAILED} Opening another scene discards the edits to ${draft.name.trim() || 'this scene'}.`,
    'Discard edits',
    go,
  );
}

/** @param {string} sceneId */
export async function chooseScene(sceneId) {
  if (state.program?.id === sceneId) return;
  await leaveDraft(sceneId, () => openScene(sceneId));
}

export async function newScene() {
  await leaveDraft('', () => startNewScene());
}

/** @param {number} index */
export function chooseCue(index) {
  const draft = currentDraft();
  selectCue(draft, index);
  notify();
}

export function addCue() {
  const draft = currentDraft();
  if (draft.cues.length >= MAX_CUES) throw new Error(TOO_MANY_CUES);
  edit((d) => {
    selectCue(d, d.cueIndex);
    const copy = clone(d.cues[d.cueIndex]);
    d.cues.splice(d.cueIndex + 1, 0, copy);
    if (d.mode === 'single') d.mode = 'once';
    selectCue(d, d.cueIndex + 1);
  });
}

/** @param {DraftCue} cue */
export function addSavedCue(cue) {
  const draft = currentDraft();
  if (draft.cues.length >= MAX_CUES) throw new Error(TOO_MANY_CUES);
  edit((d) => {
    selectCue(d, d.cueIndex);
    d.cues.splice(d.cueIndex + 1, 0, clone(cue));
    if (d.mode === 'single') d.mode = 'once';
    selectCue(d, d.cueIndex + 1);
  });
}

export function removeCue() {
  const draft = currentDraft();
  if (draft.cues.length <= 1) return;
  edit((d) => {
    selectCue(d, d.cueIndex);
    d.cues.splice(d.cueIndex, 1);
    d.cueIndex = Math.min(d.cueIndex, d.cues.length - 1);
    selectCue(d, d.cueIndex);
  });
}

/** @param {-1 | 1} step */
export function moveCue(step) {
  const draft = currentDraft();
  const to = draft.cueIndex + step;
  if (to < 0 || to >= draft.cues.length) return;
  edit((d) => {
    selectCue(d, d.cueIndex);
    const [cue] = d.cues.splice(d.cueIndex, 1);
    d.cues.splice(to, 0, cue);
    d.cueIndex = to;
    selectCue(d, to);
  });
}

/** Every cue of every scene, for "Add a saved cue". */
export function savedCues() {
  const list = [];
  for (const scene of arrayField(state.show, 'scenes') ?? []) {
    const sequence = member(scene, 'sequence');
    const steps = arrayField(sequence, 'steps') ?? [];
    const firstHold = member(sequence, 'firstHold');
    const cueOf = (source, hold) => ({
      fade: source.fade,
      hold: Number.isFinite(hold) ? hold : 1,
      values: clone(source.values ?? {}),
      channelTransitions: clone(source.channelTransitions ?? {}),
      pixels: clone(source.pixels ?? {}),
      pixelEffects: clone(source.pixelEffects ?? []),
      released: clone(source.released ?? []),
    });
    if (!sequence) list.push({ label: scene.name, cue: cueOf(scene, 1) });
    else {
      list.push({ label: `${scene.name} · Cue 1`, cue: cueOf(scene, firstHold) });
      steps.forEach((step, k) =>
        list.push({ label: `${scene.name} · Cue ${k + 2}`, cue: cueOf(step, step.hold) }),
      );
    }
  }
  return list;
}

/** Adds or removes every selected fixture to or from `released`. @param {boolean} release @param {string[]} [ids] */
export function setReleased(release, ids) {
  edit((draft) => {
    const chosen = ids ?? draft.selectedIds;
    const released = new Set(draft.released);
    for (const id of chosen) {
      if (release) released.add(id);
      else released.delete(id);
    }
    // Keep the stored order: existing entries first, new ones in selection order.
    draft.released = [
      ...draft.released.filter((id) => released.has(id)),
      ...chosen.filter((id) => release && !draft.released.includes(id)),
    ];
  });
}

/**
 * "Defaults": profile defaults into every visible control's slots and their fine slots, and no
 * channel transitions for them.
 * @param {import('./channel_controls.js').Control[]} controls
 */
export function resetToDefaults(controls) {
  edit((draft) => {
    const values = { ...draft.values };
    const transitions = clone(draft.channelTransitions ?? {});
    for (const control of controls) {
      for (const target of control.targets) {
        const id = target.fixture.id;
        const levels = values[id] ? values[id].slice() : target.levels.slice();
        const channels = profileChannels(target.profile);
        const slots = [target.slot, ...(arrayField(channels[target.slot], 'fine') ?? [])];
        for (const slot of slots) {
          const level = member(channels[slot], 'default');
          if (Number.isInteger(slot) && slot < levels.length)
            levels[slot] = Number.isFinite(level) ? level : 0;
        }
        values[id] = levels;
        if (transitions[id]) {
          delete transitions[id][String(target.slot)];
          if (Object.keys(transitions[id]).length === 0) delete transitions[id];
        }
      }
    }
    draft.values = values;
    draft.channelTransitions = transitions;
  });
}

/**
 * Sets a control's transition: "profile" removes the entries, "snap" or "fade" stores the word.
 * @param {import('./channel_controls.js').Control} control @param {'profile' | 'snap' | 'fade'} next
 */
export function setTransition(control, next) {
  edit((draft) => {
    const transitions = clone(draft.channelTransitions ?? {});
    for (const target of control.targets) {
      const id = target.fixture.id;
      if (next === 'profile') {
        if (!transitions[id]) continue;
        delete transitions[id][String(target.slot)];
        if (Object.keys(transitions[id]).length === 0) delete transitions[id];
      } else {
        transitions[id] = { ...(transitions[id] ?? {}), [String(target.slot)]: next };
      }
    }
    draft.channelTransitions = transitions;
  });
}

/** Saves a copy of the draft as a new scene and opens it. @param {string} name */
export async function duplicateScene(name) {
  await flushDraft();
  const draft = currentDraft();
  const copy = { ...draft, id: randomId('scene'), name };
  const record = sceneRecord(copy);
  await showUpdate((show) => {
    show.scenes.push(record);
  });
  const saved = findScene(state.show, record.id);
  if (saved) replaceDraft(draftFromScene(state, saved, draft.selectedIds, 0, draft));
}

/** The "Duplicate scene" dialog's default name, cut so it stays a valid scene name. */
export const duplicateName = () => copyName(currentDraft().name);
export { MAX_SCENE_NAME };

/** Swaps the draft's scene with its neighbour in the show's scene list. @param {-1 | 1} step */
export async function moveScene(step) {
  await flushDraft();
  const id = currentDraft().sceneId;
  await showUpdate((show) => {
    const index = show.scenes.findIndex((scene) => scene.id === id);
    const to = index + step;
    if (index < 0 || to < 0 || to >= show.scenes.length) return;
    [show.scenes[index], show.scenes[to]] = [show.scenes[to], show.scenes[index]];
  });
}

/** Removes the draft's scene and the wall buttons that name it. */
export async function deleteScene() {
  await flushDraft();
  const id = currentDraft().sceneId;
  if (auditioning()) await endAudition().catch(() => {});
  await showUpdate((show) => {
    show.scenes = show.scenes.filter((scene) => scene.id !== id);
    if (Array.isArray(show.triggers))
      show.triggers = show.triggers.filter((trigger) => trigger?.sceneId !== id);
  });
  startNewScene();
}
