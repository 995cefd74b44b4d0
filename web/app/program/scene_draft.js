// The scene draft: a working copy of one scene that Program edits and saves by itself. The cue
// being edited is held directly on the draft; the cue list holds the others until it is written
// back.
import { arrayField, clone, isObject, member } from '../../model/json.js';
import { newSceneName } from '../../model/scenes.js';
import { randomId } from '../../model/object_ids.js';

/** @typedef {import('../../types.js').Show} Show */
/** @typedef {import('../../types.js').Scene} Scene */
/** @typedef {import('../../types.js').SequenceStep} SequenceStep */
/** @typedef {import('../../types.js').DraftCue} DraftCue */
/** @typedef {import('../../types.js').SceneDraft} SceneDraft */
/** @typedef {import('../../types.js').Cue} Cue */

export const MAX_CUES = 128;
export const MAX_EFFECTS = 32;
export const MAX_SCENE_NAME = 64;
export const NAME_REQUIRED = 'Enter a scene name to finish saving.';
const CUE_FIELDS = ['fade', 'hold', 'values', 'channelTransitions', 'pixels', 'pixelEffects', 'released'];

/** A new cue: 2 s fade, 1 s hold, nothing set. @returns {DraftCue} */
export const emptyCue = () => ({
  fade: 2,
  hold: 1,
  values: {},
  channelTransitions: {},
  pixels: {},
  pixelEffects: [],
  released: [],
});

/** @param {Scene | SequenceStep} source @param {number} hold @returns {DraftCue} */
function cueFrom(source, hold) {
  return {
    fade: member(source, 'fade'),
    hold,
    values: clone(member(source, 'values') ?? {}),
    channelTransitions: clone(member(source, 'channelTransitions') ?? {}),
    pixels: clone(member(source, 'pixels') ?? {}),
    pixelEffects: clone(member(source, 'pixelEffects') ?? []),
    released: clone(member(source, 'released') ?? []),
  };
}

/** @param {Show} show @param {string} id @returns {Scene | undefined} */
export const findScene = (show, id) =>
  (arrayField(show, 'scenes') ?? []).find((scene) => member(scene, 'id') === id);

/** The fixtures that can be selected, in show order. @param {Show} show @returns {string[]} */
export const fixtureIds = (show) => (arrayField(show, 'fixtures') ?? []).map((fixture) => fixture.id);

/** The selection kept to existing fixtures, falling back to the first one. @param {Show} show @param {string[]} selected */
export function keepSelection(show, selected) {
  const ids = fixtureIds(show);
  const known = new Set(ids);
  const kept = (selected ?? []).filter((id) => known.has(id));
  return kept.length > 0 || ids.length === 0 ? kept : [ids[0]];
}

/** The draft's fields of the cue being edited. @param {SceneDraft} draft */
export const currentCue = (draft) =>
  /** @type {DraftCue} */ (Object.fromEntries(CUE_FIELDS.map((field) => [field, draft[field]])));

/** @param {SceneDraft} draft @param {DraftCue} cue */
function loadCue(draft, cue) {
  for (const field of CUE_FIELDS) draft[field] = clone(cue[field]);
}

/** The cue list with the edited cue written back. @param {SceneDraft} draft */
export function cuesWithCurrent(draft) {
  const cues = draft.cues.slice();
  cues[draft.cueIndex] = currentCue(draft);
  return cues;
}

/** @param {SceneDraft} draft @param {number} index */
export function selectCue(draft, index) {
  draft.cues = cuesWithCurrent(draft);
  draft.cueIndex = Math.max(0, Math.min(draft.cues.length - 1, index));
  loadCue(draft, draft.cues[draft.cueIndex]);
}

/** @param {{ show: Show, revision: number }} source @param {string[]} selectedIds @returns {SceneDraft} */
export function newDraft(source, selectedIds) {
  const cue = emptyCue();
  // The cue's fields come from the cue itself, just below.
  const draft = /** @type {SceneDraft} */ ({
    id: randomId('scene'),
    savedScene: null,
    sceneId: null,
    name: newSceneName(source.show),
    color: 'violet',
    mode: 'single',
    cues: [cue],
    cueIndex: 0,
    timeline: undefined,
    selectedIds: keepSelection(source.show, selectedIds),
    pixelSelection: [],
    revision: source.revision,
    dirty: false,
    editNumber: 0,
    error: null,
    conflict: false,
    deletedElsewhere: false,
    sending: null,
    editGroup: null,
    lastEditAt: 0,
    wheelMemory: { hue: 0, saturation: 0 },
    showAdvancedChannels: false,
  });
  loadCue(draft, cue);
  return draft;
}

/**
 * A draft of a saved scene; the cue index is kept within the scene's cues.
 * @param {{ show: Show, revision: number }} source @param {Scene} scene @param {string[]} selectedIds @param {number} [cueIndex]
 * @param {SceneDraft} [previous] a draft whose tool settings carry over
 */
export function draftFromScene(source, scene, selectedIds, cueIndex = 0, previous = null) {
  const sequence = member(scene, 'sequence');
  const steps = isObject(sequence) ? (arrayField(sequence, 'steps') ?? []) : [];
  const cues = [
    cueFrom(scene, isObject(sequence) ? member(sequence, 'firstHold') : 1),
    ...steps.map((step) => cueFrom(step, member(step, 'hold'))),
  ];
  const draft = newDraft(source, selectedIds);
  Object.assign(draft, {
    id: scene.id,
    savedScene: clone(scene),
    sceneId: scene.id,
    name: scene.name,
    color: scene.color,
    mode:
      isObject(sequence) && (sequence.mode === 'loop' || sequence.mode === 'once') ? sequence.mode : 'single',
    cues,
    cueIndex: Math.max(0, Math.min(cues.length - 1, Number.isInteger(cueIndex) ? cueIndex : 0)),
    timeline: member(scene, 'timeline') === undefined ? undefined : clone(scene.timeline),
  });
  if (previous) {
    draft.wheelMemory = previous.wheelMemory;
    draft.showAdvancedChannels = previous.showAdvancedChannels;
  }
  loadCue(draft, cues[draft.cueIndex]);
  return draft;
}

const isEmpty = (value) =>
  Array.isArray(value) ? value.length === 0 : !isObject(value) || Object.keys(value).length === 0;

/** A cue's stored fields: the optional ones only when non-empty. @param {DraftCue} cue */
function cueRecord(cue) {
  /** @type {Cue} */
  const record = { fade: cue.fade, values: clone(cue.values) };
  for (const field of ['channelTransitions', 'released', 'pixels', 'pixelEffects']) {
    if (!isEmpty(cue[field])) record[field] = clone(cue[field]);
  }
  return record;
}

/**
 * The scene record the draft saves as; throws when the name is empty.
 * @param {SceneDraft} draft
 * @returns {Scene}
 */
export function sceneRecord(draft) {
  const name = String(draft.name ?? '').trim();
  if (name === '') throw new Error(NAME_REQUIRED);
  const cues = cuesWithCurrent(draft);
  const [first, ...rest] = cues;
  /** @type {Scene} */
  const record = { id: draft.id, name, color: draft.color, ...cueRecord(first) };
  if (draft.timeline !== undefined) record.timeline = clone(draft.timeline);
  if (draft.mode === 'loop' || draft.mode === 'once') {
    record.sequence = {
      mode: draft.mode,
      firstHold: first.hold,
      steps: rest.map((cue) => ({ ...cueRecord(cue), hold: cue.hold })),
    };
  }
  return record;
}

/** The fields an undo entry restores. @param {SceneDraft} draft */
export const undoSnapshot = (draft) => ({
  sceneKey: draft.id,
  name: draft.name,
  color: draft.color,
  mode: draft.mode,
  cueIndex: draft.cueIndex,
  cues: clone(cuesWithCurrent(draft)),
  timeline: clone(draft.timeline),
});

/** @param {SceneDraft} draft @param {ReturnType<typeof undoSnapshot>} entry */
export function restoreSnapshot(draft, entry) {
  draft.name = entry.name;
  draft.color = entry.color;
  draft.mode = entry.mode;
  draft.cues = clone(entry.cues);
  draft.cueIndex = Math.min(entry.cueIndex, draft.cues.length - 1);
  draft.timeline = clone(entry.timeline);
  loadCue(draft, draft.cues[draft.cueIndex]);
}

/**
 * A name with " copy" that still fits the 64-character scene name: the base is trimmed and cut
 * to 58 characters first ("Scene" when nothing is left).
 * @param {string} name
 */
export function copyName(name) {
  const base = String(name ?? '')
    .trim()
    .slice(0, MAX_SCENE_NAME - ' copy'.length - 1);
  return `${base === '' ? 'Scene' : base} copy`;
}
