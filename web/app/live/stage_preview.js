// The stage preview panel: one lamp per mapped fixture, lit in its output colour.
import { h } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { state } from '../state/client_state.js';
import { StatusChip } from '../shell/output_status.js';
import { startStagePreview, stopStagePreview } from './stage_preview_poll.js';
import { fixtureDisplay } from './fixture_display.js';

export function StagePreview({ connected }) {
  const [message, setMessage] = useState('Loading stage preview…');
  const [frame, setFrame] = useState(/** @type {any} */ (null));
  const viewport = useRef(/** @type {HTMLDivElement | null} */ (null));
  useEffect(() => {
    if (state.mode !== 'lan') return undefined;
    let visible = true;
    const observer = new IntersectionObserver((entries) => (visible = entries.some((entry) => entry.isIntersecting)));
    if (viewport.current) observer.observe(viewport.current);
    startStagePreview(
      (next, failed) => {
        if (failed) return setMessage('Waiting for the stage preview…');
        setMessage('');
        setFrame(next);
      },
      () => visible && document.visibilityState === 'visible' && state.connected,
    );
    return () => {
      observer.disconnect();
      stopStagePreview();
    };
  }, []);
  const show = frame?.show ?? state.show;
  const placements = Array.isArray(show?.map?.fixtures) ? show.map.fixtures : [];
  const fixtures = new Map((Array.isArray(show?.fixtures) ? show.fixtures : []).map((fixture) => [fixture.id, fixture]));
  const profiles = new Map((Array.isArray(show?.profiles) ? show.profiles : []).map((profile) => [profile.id, profile]));
  const boothName = show?.map ? 'Sanctuary' : 'Example layout';
  const text = !connected && state.mode === 'lan' ? 'Waiting for the booth…' : message;
  return h(
    'section',
    { class: 'panel stage-panel', 'aria-label': 'Stage Preview' },
    h('div', { class: 'panel-head' }, h('h2', null, 'Stage Preview'), h(StatusChip, { current: state })),
    h(
      'div',
      { class: 'stage-viewport', ref: viewport, role: 'img', 'aria-label': `${boothName} viewed from the rear of the room` },
      text && h('p', { class: 'stage-message' }, text),
      frame &&
        placements.map((placement) => {
          const fixture = fixtures.get(placement.fixtureId ?? placement.id);
          if (!fixture || !Number.isFinite(placement.x) || !Number.isFinite(placement.y)) return null;
          const display = fixtureDisplay(profiles.get(fixture.profileId), frame.values?.[fixture.id] ?? [], 100, false);
          return h('span', {
            key: fixture.id,
            class: 'lamp',
            title: fixture.name,
            style: { left: `${placement.x}%`, top: `${placement.y}%`, background: display.color, opacity: 0.25 + (display.brightness / 100) * 0.75 },
          });
        }),
    ),
  );
}
