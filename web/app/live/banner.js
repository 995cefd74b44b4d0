// What is on stage, in words. The banner redraws itself just after the fade ends so
// "Transitioning" does not outstay the fade.
import { h } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { sceneSwatch } from '../../model/scenes.js';
import { fadeText } from './scene_text.js';
import { memo } from '../shell/memo.js';

/** @typedef {import('../../types.js').Scene} Scene */
/** @typedef {import('../../types.js').PlaybackSnapshot} PlaybackSnapshot */

const BLACKOUT_COLOR = '#f69bad';

/** @param {PlaybackSnapshot} playback @param {Scene[]} scenes */
export function shownScene(playback, scenes) {
  if (!playback) return null;
  if (playback.heldLook) return playback.activeScene ?? null;
  return scenes.find((scene) => scene.id === playback.activeId) ?? null;
}

/** @param {PlaybackSnapshot} playback @param {Scene[]} scenes @param {number} now */
export function bannerLines(playback, scenes, now) {
  const scene = shownScene(playback, scenes);
  const blackout = !!playback?.blackout;
  const audition = !!playback?.audition;
  const overline = blackout
    ? 'Blackout active'
    : audition
      ? 'Audition active'
      : scene
        ? 'Active scene'
        : 'Playback idle';
  const title = audition ? 'Program audition' : scene ? scene.name : 'Ready for a cue';
  let detail;
  const cue = playback?.cue;
  if (blackout) detail = 'Release blackout to restore the current look.';
  else if (audition) detail = 'End the audition or fire a saved scene.';
  else if (cue && Number.isFinite(cue.number)) {
    detail = `Cue ${cue.number} of ${cue.count} · ${cue.complete ? 'Complete · holding final look' : cue.mode === 'loop' ? 'Looping' : 'Playing once'}`;
  } else if (scene) {
    const fading = Number.isFinite(playback.fadeUntil) && playback.fadeUntil > now;
    detail = `${fading ? 'Transitioning · ' : ''}${fadeText(scene.fade)}`;
  } else detail = 'Tap a scene below to start.';
  const extra = playback?.heldLook ? 'Published show ready. Fire a scene to start it.' : null;
  const tint = blackout ? BLACKOUT_COLOR : scene ? sceneSwatch(scene.color) : null;
  return { overline, title, detail, extra, tint };
}

const BannerPanel = memo(function BannerPanel({ overline, title, detail, extra, tint }) {
  return h(
    'section',
    {
      class: 'banner',
      style: tint ? { '--banner-tint': tint } : undefined,
      'aria-label': 'Now on stage',
      'aria-live': 'polite',
    },
    h('p', { class: 'overline' }, overline),
    h('h2', { class: 'banner-title' }, title),
    h('p', { class: 'banner-detail' }, detail),
    extra && h('p', { class: 'banner-extra' }, extra),
  );
});

/** @param {{ playback: PlaybackSnapshot, scenes: Scene[] }} props */
export function Banner({ playback, scenes }) {
  const [, setTick] = useState(0);
  const fadeUntil = playback?.fadeUntil;
  useEffect(() => {
    if (!Number.isFinite(fadeUntil)) return undefined;
    const wait = fadeUntil - Date.now() + 30;
    if (wait <= 0) return undefined;
    const timer = setTimeout(() => setTick((tick) => tick + 1), wait);
    return () => clearTimeout(timer);
  }, [fadeUntil]);
  return h(BannerPanel, bannerLines(playback, scenes, Date.now()));
}
