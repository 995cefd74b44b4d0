// Scene timelines: keyframe tracks per fixture channel, timed pixel effects and a media track; the look
// of a timeline at any playhead time, the keyframe edit of the timeline editor, and the media files a
// show needs. The console evaluates timelines by the same rules, so the arithmetic below keeps its
// operation order.
import {
  clone,
  deepEqual,
  hasMember,
  isObject,
  isWholeIn,
  listField,
  member,
  setMember,
  stringField,
} from './json.js';
import { validateEffects } from './pixel_effects.js';
import {
  channelMaxValue,
  fineSlots,
  profileChannels,
  readChannelValue,
  resolveChannelSource,
  snapsInFade,
  writeChannelValue,
} from './channel_values.js';
import { fixtureLevels } from './fixture_levels.js';
import { fail, isList, isText } from './value_rules.js';

export const MAX_TIMELINE_DURATION = 86_400_000; // 24 hours, in ms
export const MAX_TIMELINE_TRACKS = 262_144; // 512 fixtures x 512 channels
export const NEW_TIMELINE_DURATION = 30_000;

const MAX_PEAKS = 480;
const MAX_MEDIA_NAME = 200;
const AUDIO_TYPES = ['audio/mpeg', 'audio/wav'];
const VIDEO_TYPES = ['video/mp4', 'video/webm'];
const MEDIA_ID = /^[0-9a-f]{64}$/;
const VIDEO_ID = /^[A-Za-z0-9_-]{11}$/;

/** {"duration": 30000, "tracks": []} */
export function newTimeline() {
  return { duration: NEW_TIMELINE_DURATION, tracks: [] };
}

function isMediaTrack(music, timelineDuration) {
  if (!isObject(music)) return false;
  const id = member(music, 'id');
  if (typeof id !== 'string' || !MEDIA_ID.test(id) || !isText(member(music, 'name'), MAX_MEDIA_NAME))
    return false;
  const type = member(music, 'type');
  if (!AUDIO_TYPES.includes(type) && !VIDEO_TYPES.includes(type)) return false;
  if (!isWholeIn(member(music, 'duration'), 1, timelineDuration)) return false;
  if (VIDEO_TYPES.includes(type)) return !hasMember(music, 'peaks');
  const peaks = member(music, 'peaks');
  return isList(peaks, MAX_PEAKS, 1) && peaks.every((peak) => isWholeIn(peak, 0, 255));
}

// The show's patched fixtures with what a track needs of their profiles; the first entry with an id
// wins, as for every lookup.
function channelFacts(show) {
  const profiles = new Map();
  for (const profile of listField(show, 'profiles')) {
    const id = stringField(profile, 'id');
    if (id === undefined || profiles.has(id)) continue;
    const channels = profileChannels(profile);
    profiles.set(id, {
      profile,
      channels,
      fine: fineSlots(profile),
      relay: channels.map((channel) => stringField(channel, 'role') === 'relay'),
    });
  }
  const fixtures = new Map();
  for (const fixture of listField(show, 'fixtures')) {
    const id = stringField(fixture, 'id');
    if (id === undefined || fixtures.has(id)) continue;
    const profileId = stringField(fixture, 'profileId');
    fixtures.set(id, profileId !== undefined ? profiles.get(profileId) : undefined);
  }
  return fixtures;
}

// The track's channel when it names a non-fine channel of a patched fixture.
function trackChannel(fixtures, track) {
  const fixtureId = stringField(track, 'fixture');
  const facts = fixtureId !== undefined ? fixtures.get(fixtureId) : undefined;
  if (!facts) return undefined;
  const slot = member(track, 'slot');
  if (facts.channels.length === 0 || !isWholeIn(slot, 0, facts.channels.length - 1) || facts.fine[slot])
    return undefined;
  return { fixtureId, facts, slot };
}

function checkKeys(keys, duration, maxValue, relay) {
  let previous = -1;
  for (const key of keys) {
    const time = member(key, 'time');
    const value = member(key, 'value');
    if (
      !isWholeIn(time, previous + 1, duration) ||
      !isWholeIn(value, 0, maxValue) ||
      (relay && value !== 0 && value !== 255) ||
      (hasMember(key, 'released') && key.released !== true)
    ) {
      fail('Invalid keyframe time or channel level.');
    }
    previous = time;
  }
}

/** The timeline check of a scene, run after its cues; throws with the first failure. */
export function validateTimeline(show, timeline) {
  // The frame every other check measures against.
  const duration = member(timeline, 'duration');
  const tracks = member(timeline, 'tracks');
  if (!isWholeIn(duration, 1, MAX_TIMELINE_DURATION) || !isList(tracks, MAX_TIMELINE_TRACKS)) {
    fail('Invalid timeline or duration.');
  }

  // Timed pixel effects must lie inside the timeline.
  validateEffects(hasMember(timeline, 'pixelEffects') ? timeline.pixelEffects : [], duration);

  // 3-4. At most one media source.
  const hasMusic = hasMember(timeline, 'music');
  if (hasMusic && !isMediaTrack(timeline.music, duration)) fail('Invalid timeline media track.');
  if (hasMember(timeline, 'youtube')) {
    const id = member(timeline.youtube, 'id');
    if (hasMusic || typeof id !== 'string' || !VIDEO_ID.test(id)) fail('Invalid YouTube timeline link.');
  }

  // The tracks; repeats are found through a set, as a timeline may hold 262,144 of them.
  const fixtures = channelFacts(show);
  const seen = new Map();
  for (const track of tracks) {
    const channel = trackChannel(fixtures, track);
    const keys = channel ? member(track, 'keys') : undefined;
    if (!isList(keys, duration + 1, 1)) fail('A keyframe track needs a patched fixture channel.');
    if (hasMember(track, 'startReleased') && track.startReleased !== true)
      fail('Invalid timeline channel starting state.');
    if (!seen.has(channel.fixtureId)) seen.set(channel.fixtureId, new Set());
    const slots = seen.get(channel.fixtureId);
    if (slots.has(channel.slot)) fail('A fixture channel can have only one keyframe track.');
    slots.add(channel.slot);
    const { facts, slot } = channel;
    checkKeys(keys, duration, channelMaxValue(facts.channels[slot]), facts.relay[slot]);
  }
}

// ---- Evaluation ---------------------------------------------------------------------------------

function keyTime(key) {
  const time = member(key, 'time');
  return typeof time === 'number' ? time : 0;
}

// A key's level, held inside the channel's range so that damaged data cannot write past it.
function keyValue(key, maxValue) {
  const value = member(key, 'value');
  const level = typeof value === 'number' ? Math.round(value) : 0;
  if (!(level > 0)) return 0;
  return level >= maxValue ? maxValue : level;
}

// The first key for which `before` is false, by bisection (keys are in time order).
function partitionPoint(keys, before) {
  let first = 0;
  let length = keys.length;
  while (length > 0) {
    const half = length >> 1;
    if (before(keys[first + half])) {
      first += half + 1;
      length -= half + 1;
    } else {
      length = half;
    }
  }
  return first;
}

function findProfile(show, id) {
  return listField(show, 'profiles').find((profile) => isObject(profile) && member(profile, 'id') === id);
}

// The scene's "snap" or "fade" for one slot of a fixture, or ''.
function transitionSetting(scene, fixtureId, slot) {
  const setting = member(member(member(scene, 'channelTransitions'), fixtureId), String(slot));
  return typeof setting === 'string' ? setting : '';
}

function copyObject(object) {
  const copy = {};
  for (const key of Object.keys(object)) setMember(copy, key, object[key]);
  return copy;
}

/**
 * The look of a scene's timeline at one playhead time: {values, keyed, editorValues?}. `values` is the
 * scene's `values` with every fixture the timeline controls replaced; `keyed` maps a fixture ID to the
 * ascending channel indices the timeline controls (fine slots included); `editorValues` is set only
 * when released keys apply. `beforeKey` evaluates with keys strictly before `time`. Never throws.
 */
export function timelineLevels(show, scene, time, beforeKey = false) {
  const storedValues = member(scene, 'values');
  const sceneValues = isObject(storedValues) ? storedValues : {};
  const result = { values: copyObject(sceneValues), keyed: {} };
  const tracks = member(member(scene, 'timeline'), 'tracks');
  if (!Array.isArray(tracks) || tracks.length === 0) return result;

  // Tracks grouped by fixture, fixtures in the order they first appear.
  const fixtures = new Map();
  for (const fixture of listField(show, 'fixtures')) {
    const id = stringField(fixture, 'id');
    if (id !== undefined && !fixtures.has(id)) fixtures.set(id, fixture);
  }
  const groups = new Map();
  for (const track of tracks) {
    const id = stringField(track, 'fixture');
    if (id === undefined || !fixtures.has(id)) continue;
    if (!groups.has(id)) groups.set(id, []);
    groups.get(id).push(track);
  }

  const editorLevels = [];
  for (const [id, groupTracks] of groups) {
    const fixture = fixtures.get(id);
    const profileId = stringField(fixture, 'profileId');
    const profile = profileId !== undefined ? findProfile(show, profileId) : undefined;
    if (!profile) continue;
    const channels = profileChannels(profile);
    const base = fixtureLevels(show, fixture, sceneValues);
    const from = [...base];
    const to = [...base];
    const controlled = [];
    const released = [];

    for (const track of groupTracks) {
      const slot = member(track, 'slot');
      const keys = member(track, 'keys');
      if (channels.length === 0 || !isWholeIn(slot, 0, channels.length - 1) || !Array.isArray(keys)) continue;
      const maxValue = channelMaxValue(channels[slot]);

      // The last key at (or, for the look just before a key, strictly before) the time.
      const after = partitionPoint(keys, (key) => (beforeKey ? keyTime(key) < time : keyTime(key) <= time));
      const last = after > 0 ? keys[after - 1] : undefined;
      const next = after < keys.length ? keys[after] : undefined;

      if (last !== undefined && member(last, 'released') === true) {
        released.push({ slot, value: keyValue(last, maxValue) });
        continue;
      }
      if (last === undefined && member(track, 'startReleased') === true) continue;

      const fromValue = last !== undefined ? keyValue(last, maxValue) : readChannelValue(profile, slot, base);
      const toValue = next !== undefined ? keyValue(next, maxValue) : fromValue;
      writeChannelValue(profile, slot, fromValue, from);
      writeChannelValue(profile, slot, toValue, to);
      const lastTime = last !== undefined ? keyTime(last) : 0;
      let fraction = 0;
      if (next !== undefined && keyTime(next) !== 0)
        fraction = (time - lastTime) / (keyTime(next) - lastTime);
      // Only a playhead outside the timeline (or damaged keys) leaves [0, 1]; the look there is the
      // nearest edge, never a level outside the channel.
      if (!(fraction > 0)) fraction = 0;
      if (fraction > 1) fraction = 1;
      controlled.push({ slot, from: fromValue, to: toValue, fraction });
    }
    if (controlled.length === 0 && released.length === 0) continue;

    const levels = [...from];
    for (const channel of controlled) {
      const active = resolveChannelSource(profile, channel.slot, from);
      // A channel that changes meaning during the step cannot pass through the levels in between.
      if (
        snapsInFade(active.channel, transitionSetting(scene, id, channel.slot)) ||
        resolveChannelSource(profile, channel.slot, to).source !== active.source
      ) {
        continue;
      }
      const value = channel.from + (channel.to - channel.from) * channel.fraction;
      writeChannelValue(profile, channel.slot, Math.round(value), levels);
    }

    if (controlled.length > 0) {
      const keyed = channels.map(() => false);
      for (const channel of controlled) {
        keyed[channel.slot] = true;
        const fine = member(channels[channel.slot], 'fine');
        for (const entry of Array.isArray(fine) ? fine : []) {
          if (isWholeIn(entry, 0, channels.length - 1)) keyed[entry] = true;
        }
      }
      setMember(result.values, id, [...levels]);
      setMember(
        result.keyed,
        id,
        keyed.flatMap((on, slot) => (on ? [slot] : [])),
      );
    }
    if (released.length > 0) {
      for (const channel of released) writeChannelValue(profile, channel.slot, channel.value, levels);
      editorLevels.push([id, levels]);
    }
  }

  if (editorLevels.length > 0) {
    result.editorValues = copyObject(result.values);
    for (const [id, levels] of editorLevels) setMember(result.editorValues, id, levels);
  }
  return result;
}

// ---- Key edits ----------------------------------------------------------------------------------

function timeIs(key, time) {
  return member(key, 'time') === time;
}

// Applies one edit to the timeline's tracks; false when it would change nothing.
function applyEdit(tracks, edit) {
  const index = tracks.findIndex(
    (track) => stringField(track, 'fixture') === edit.fixture && member(track, 'slot') === edit.slot,
  );
  const track = index >= 0 ? tracks[index] : undefined;
  const oldKeys = track !== undefined && Array.isArray(member(track, 'keys')) ? track.keys : undefined;
  const from = edit.from ?? edit.time;
  const moving = oldKeys?.find((key) => timeIs(key, from));
  const wasReleased = moving !== undefined && member(moving, 'released') === true;
  const released = edit.released ?? (from !== edit.time && wasReleased);

  if (moving === undefined && edit.value === undefined) return false; // deleting a key that is not there

  const keys = (oldKeys ?? []).filter((key) => !timeIs(key, from) && !timeIs(key, edit.time));
  if (edit.value !== undefined)
    keys.push(
      released
        ? { time: edit.time, value: edit.value, released: true }
        : { time: edit.time, value: edit.value },
    );
  keys.sort((a, b) => (keyTime(a) < keyTime(b) ? -1 : keyTime(b) < keyTime(a) ? 1 : 0));
  // Covers the edit that gives a key its own time, level and flag again, and a move onto an
  // identical key.
  if (oldKeys !== undefined && deepEqual(keys, oldKeys)) return false;

  if (track !== undefined) {
    if (keys.length === 0) tracks.splice(index, 1);
    else track.keys = keys;
  } else if (keys.length > 0) {
    tracks.push({ fixture: edit.fixture, slot: edit.slot, startReleased: true, keys });
  }
  return true;
}

/**
 * Applies keyframe edits in order: each {fixture, slot, time, value, from, released}, where an absent
 * `value` deletes the key, `from` is the time of the key being moved (default `time`), and an absent
 * `released` keeps a moved key's flag and clears it for a new level. A new track starts released, so
 * keying one channel never takes the rest of its fixture's look away from the live output before the
 * first key. Returns {timeline, changed}; the timeline itself when nothing changed.
 */
export function editKeys(timeline, edits) {
  if (!isObject(timeline)) return { timeline, changed: false };
  const edited = clone(timeline);
  if (!Array.isArray(member(edited, 'tracks'))) edited.tracks = [];
  let changed = false;
  for (const edit of edits) changed = applyEdit(edited.tracks, edit) || changed;
  return changed ? { timeline: edited, changed: true } : { timeline, changed: false };
}

/**
 * The distinct media tracks of all scene timelines, one per `id`, in the order each `id` first occurs,
 * each carrying its last occurrence's record.
 */
export function timelineMusic(show) {
  const media = new Map();
  for (const scene of listField(show, 'scenes')) {
    const music = member(member(scene, 'timeline'), 'music');
    const id = stringField(music, 'id');
    if (id !== undefined) media.set(id, music);
  }
  return [...media.values()];
}
