// The small output monitor: master, the first five fixtures' levels and a patch overview.
import { h } from 'preact';
import { fixtureDisplay } from '../shell/fixture_display.js';
import { counted } from './scene_text.js';
import { memo } from '../shell/memo.js';

/** @typedef {import('../../types.js').Show} Show */
/** @typedef {import('../../types.js').Profile} Profile */
/** @typedef {import('../../types.js').PlaybackSnapshot} PlaybackSnapshot */

/** @param {Profile} profile */
const isRelayOnly = (profile) =>
  Array.isArray(profile?.channels) &&
  profile.channels.length > 0 &&
  profile.channels.every((channel) => channel?.role === 'relay');

/** @param {Show} show @param {PlaybackSnapshot} playback */
export function sceneLevelRows(show, playback) {
  const fixtures = Array.isArray(show?.fixtures) ? show.fixtures.slice(0, 5) : [];
  const profiles = new Map(
    (Array.isArray(show?.profiles) ? show.profiles : []).map((profile) => [profile.id, profile]),
  );
  const master = Number.isFinite(playback?.master) ? playback.master : 100;
  const blackout = !!playback?.blackout;
  return fixtures.map((fixture) => {
    const profile = profiles.get(fixture.profileId);
    const levels = playback?.meterValues?.[fixture.id] ?? [];
    if (isRelayOnly(profile)) {
      const channels = profile.channels;
      const on = channels.filter(
        (channel, index) =>
          (blackout && Number.isFinite(channel.blackout) ? channel.blackout : (levels[index] ?? 0)) === 255,
      ).length;
      const text = channels.length === 1 ? (on ? 'On' : 'Off') : `${on} of ${channels.length} on`;
      return { id: fixture.id, name: fixture.name, text, relay: true, color: null, brightness: 0 };
    }
    const display = fixtureDisplay(profile, levels, master, blackout);
    return { id: fixture.id, name: fixture.name, text: `${display.brightness}%`, relay: false, ...display };
  });
}

/** @param {Show} show */
export function patchOverview(show) {
  const universes = Array.isArray(show?.universes) ? show.universes.length : 0;
  const fixtures = Array.isArray(show?.fixtures) ? show.fixtures.length : 0;
  const controllers = Array.isArray(show?.pixelControllers) ? show.pixelControllers : [];
  const parts = [counted(universes, 'universe'), counted(fixtures, 'fixture')];
  if (controllers.length) {
    const pixels = controllers.reduce(
      (sum, controller) => sum + (Number.isFinite(controller?.count) ? controller.count : 0),
      0,
    );
    parts.push(`${counted(pixels, 'direct pixel')}`);
  }
  return parts.join(' · ');
}

/** @param {{ show: Show, playback: PlaybackSnapshot }} props */
function OutputMonitorView({ show, playback }) {
  const rows = sceneLevelRows(show, playback);
  const hasControllers = Array.isArray(show?.pixelControllers) && show.pixelControllers.length > 0;
  let levels;
  if (playback?.audition) levels = h('p', { class: 'muted' }, 'The programmer is auditioning a draft.');
  else if (playback?.heldLook) levels = h('p', { class: 'muted' }, 'The previous look is still running.');
  else if (rows.length) {
    levels = h(
      'ul',
      { class: 'meters' },
      rows.map((row) =>
        h(
          'li',
          { key: row.id, class: 'meter' },
          h('span', { class: 'meter-name' }, row.name),
          !row.relay &&
            h(
              'span',
              { class: 'meter-bar', 'aria-hidden': 'true' },
              h('span', { style: { transform: `scaleX(${row.brightness / 100})`, background: row.color } }),
            ),
          h('span', { class: 'meter-value' }, row.text),
        ),
      ),
    );
  } else if (hasControllers)
    levels = h('p', { class: 'muted' }, 'Pixel colors follow the active scene and master intensity.');
  else levels = h('p', { class: 'muted' }, 'Patch fixtures to see scene levels here.');
  return h(
    'section',
    { class: 'panel output-monitor', 'aria-label': 'Output monitor' },
    h(
      'div',
      { class: 'monitor-master' },
      h('span', null, 'Master'),
      h('strong', null, `${Number.isFinite(playback?.master) ? playback.master : 100}%`),
    ),
    h('h3', null, 'Scene levels'),
    levels,
    h('h3', null, 'Patch overview'),
    h('p', { class: 'muted' }, patchOverview(show)),
  );
}

/** @param {{ show: Show, playback: PlaybackSnapshot }} before @param {{ show: Show, playback: PlaybackSnapshot }} after */
function sameMonitor(before, after) {
  const a = before.playback;
  const b = after.playback;
  return (
    before.show === after.show &&
    a?.audition === b?.audition &&
    a?.heldLook === b?.heldLook &&
    a?.master === b?.master &&
    a?.blackout === b?.blackout &&
    JSON.stringify(a?.meterValues ?? null) === JSON.stringify(b?.meterValues ?? null)
  );
}

// Most state updates leave the meters as they were (a cue timer, another device's master drag
// that ends where it began); the monitor redraws only when what it shows changed.
export const OutputMonitor = memo(OutputMonitorView, sameMonitor);
