// The scene draft: a working copy of one scene that Program edits and saves by itself. The cue
// being edited is held directly on the draft; the cue list holds the others until it is written
// back.
import { arrayField, clone, isObject, member } from '../../model/json.js';
import { newSceneName } from '../../model/scenes.js';
import { randomId } from '../../model/object_ids.js';

export const MAX_CUES = 128;
export const MAX_EFFECTS = 32;
export const MAX_SCENE_NAME = 64;
export const NAME_REQUIRED = 'Enter a scene name to finish saving.';
const CUE_FIELDS = ['fade', 'hold', 'values', 'channelTransitions', 'pixels', 'pixelEffects', 'released'];

/** A new cue: 2 s fade, 1 s hold, nothing set. */
export const emptyCue = () => ({ fade: 2, hold: 1, values: {}, channelTransitions: {}, pixels: {}, pixelEffects: [], released: [] });

/** @param {any} source a scene or a sequence step @param {number} hold */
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

/** @param {any} show @param {string} id */
export const findScene = (show, id) => (arrayField(show, 'scenes') ?? []).find((scene) => member(scene, 'id') === id);

/** The fixtures that can be selected, in show order. @param {any} show */
export const fixtureIds = (show) => (arrayField(show, 'fixtures') ?? []).map((fixture) => fixture.id);

/** The selection kept to existing fixtures, falling back to the first one. @param {any} show @param {string[]} selected */
export function keepSelection(show, selected) {
  const ids = fixtureIds(show);
  const known = new Set(ids);
  const kept = (selected ?? []).filter((id) => known.has(id));
  return kept.length > 0 || ids.length === 0 ? kept : [ids[0]];
}

/** The draft's fields of the cue being edited. @param {any} draft */
export const currentCue = (draft) => Object.fromEntries(CUE_FIELDS.map((field) => [field, draft[field]]));

/** @param {any} draft @param {any} cue */
function loadCue(draft, cue) {
  for (const field of CUE_FIELDS) draft[field] = clone(cue[field]);
}

/** The cue list with the edited cue written back. @param {any} draft */
export function cuesWithCurrent(draft) {
  const cues = draft.cues.slice();
  cues[draft.cueIndex] = currentCue(draft);
  return cues;
}

/** @param {any} draft @param {number} index */
export function selectCue(draft, index) {
  draft.cues = cuesWithCurrent(draft);
  draft.cueIndex = Math.max(0, Math.min(draft.cues.length - 1, index));
  loadCue(draft, draft.cues[draft.cueIndex]);
}

/** @param {{ show: any, revision: number }} source @param {string[]} selectedIds */
export function newDraft(source, selectedIds) {
  const cue = emptyCue();
  const draft = {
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
    /** @type {any} the record a save is sending */ sending: null,
    editGroup: null,
    lastEditAt: 0,
    wheelMemory: { hue: 0, saturation: 0 },
    showAdvancedChannels: false,
  };
  loadCue(draft, cue);
  return draft;
}

/**
 * A draft of a saved scene; the cue index is kept within the scene's cues.
 * @param {{ show: any, revision: number }} source @param {any} scene @param {string[]} selectedIds @param {number} [cueIndex]
 * @param {any} [previous] a draft whose tool settings carry over
 */
export function draftFromScene(source, scene, selectedIds, cueIndex = 0, previous = null) {
  const sequence = member(scene, 'sequence');
  const steps = isObject(sequence) ? arrayField(sequence, 'steps') ?? [] : [];
  const cues = [cueFrom(scene, isObject(sequence) ? member(sequence, 'firstHold') : 1), ...steps.map((step) => cueFrom(step, member(step, 'hold')))];
  const draft = newDraft(source, selectedIds);
  Object.assign(draft, {
    id: scene.id,
    savedScene: clone(scene),
    sceneId: scene.id,
    name: scene.name,
    color: scene.color,
    mode: isObject(sequence) && (sequence.mode === 'loop' || sequence.mode === 'once') ? sequence.mode : 'single',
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

const isEmpty = (value) => (Array.isArray(value) ? value.length === 0 : !isObject(value) || Object.keys(value).length === 0);

/** A cue's stored fields: the optional ones only when non-empty. @param {any} cue */
function cueRecord(cue) {
  /** @type {Record<string, any>} */
  const record = { fade: cue.fade, values: clone(cue.values) };
  for (const field of ['channelTransitions', 'released', 'pixels', 'pixelEffects']) {
    if (!isEmpty(cue[field])) record[field] = clone(cue[field]);
  }
  return record;
}

/**
 * The scene record the draft saves as; throws when the name is empty.
 * @param {any} draft
 */
export function sceneRecord(draft) {
  const name = String(draft.name ?? '').trim();
  if (name === '') throw new Error(NAME_REQUIRED);
  const cues = cuesWithCurrent(draft);
  const [first, ...rest] = cues;
  /** @type {Record<string, any>} */
  const record = { id: draft.id, name, color: draft.color, ...cueRecord(first) };
  if (draft.timeline !== undefined) record.timeline = clone(draft.timeline);
  if (draft.mode === 'loop' || draft.mode === 'once') {
    record.sequence = { mode: draft.mode, firstHold: first.hold, steps: rest.map((cue) => ({ ...cueRecord(cue), hold: cue.hold })) };
  }
  return record;
}

/** The fields an undo entry restores. @param {any} draft */
export const undoSnapshot = (draft) => ({
  sceneKey: draft.id,
  name: draft.name,
  color: draft.color,
  mode: draft.mode,
  cueIndex: draft.cueIndex,
  cues: clone(cuesWithCurrent(draft)),
  timeline: clone(draft.timeline),
});

/** @param {any} draft @param {ReturnType<typeof undoSnapshot>} entry */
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
  const base = String(name ?? '').trim().slice(0, MAX_SCENE_NAME - ' copy'.length - 1);
  return `${base === '' ? 'Scene' : base} copy`;
}
