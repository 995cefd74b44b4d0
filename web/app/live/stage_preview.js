// The stage preview panel: the room seen from the sound booth, a lamp and a beam for every mapped
// fixture and the pixel strips, lit with the console's output. Each layer redraws only when its
// own inputs change: the room with the rig, lamps and beams with the levels, strips with theirs.
import { h } from 'preact';
import { memo } from '../shell/memo.js';
import { useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { state } from '../state/client_state.js';
import { StatusChip } from '../shell/output_status.js';
import { defaultMap } from '../../model/map_default.js';
import { startStagePreview, stopStagePreview } from '../state/stage_preview_poll.js';
import { fixtureLook } from './fixture_look.js';
import { beamOutline, projectPoint, projectSegment, stageScene } from './stage_geometry.js';

/** @typedef {import('../../types.js').MapPoint} MapPoint */
/** @typedef {import('../../types.js').Rig} Rig */
/** @typedef {import('../../types.js').PreviewSample} PreviewSample */
/** @typedef {import('../../types.js').SanctuaryMap} SanctuaryMap */

const LIVE_LIGHT_GAIN = 0.62;

/** @param {[number, number][]} points */
const pathOf = (points) =>
  points.map(([x, y], k) => `${k ? 'L' : 'M'}${x.toFixed(2)} ${y.toFixed(2)}`).join('') + 'Z';

/** @param {ReturnType<typeof stageScene>['camera']} camera @param {MapPoint} a @param {MapPoint} b */
function line(camera, a, b, key, className) {
  const segment = projectSegment(camera, a, b);
  if (!segment) return null;
  const [[x1, y1], [x2, y2]] = segment;
  return h('line', { key, class: className, x1, y1, x2, y2 });
}

/** The convex outline around a set of points, so a beam's cone is one clean shape. */
function hull(points) {
  const sorted = points.slice().sort((a, b) => a[0] - b[0] || a[1] - b[1]);
  const turn = (o, a, b) => (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
  const lower = [];
  for (const point of sorted) {
    while (lower.length >= 2 && turn(lower[lower.length - 2], lower[lower.length - 1], point) <= 0)
      lower.pop();
    lower.push(point);
  }
  const upper = [];
  for (const point of sorted.reverse()) {
    while (upper.length >= 2 && turn(upper[upper.length - 2], upper[upper.length - 1], point) <= 0)
      upper.pop();
    upper.push(point);
  }
  return lower.slice(0, -1).concat(upper.slice(0, -1));
}

/** @param {{ scene: ReturnType<typeof stageScene> }} props */
function RoomLayerView({ scene }) {
  const { camera, room, span } = scene;
  const corners = [
    [0, 0],
    [room.width, 0],
    [room.width, room.depth],
    [0, room.depth],
  ];
  const lines = [];
  corners.forEach(([x, y], k) => {
    const [nx, ny] = corners[(k + 1) % 4];
    lines.push(line(camera, { x, y, z: 0 }, { x: nx, y: ny, z: 0 }, `f${k}`, 'room-line'));
    lines.push(line(camera, { x, y, z: span }, { x: nx, y: ny, z: span }, `c${k}`, 'room-line'));
    lines.push(line(camera, { x, y, z: 0 }, { x, y, z: span }, `v${k}`, 'room-line'));
  });
  const boxes = [];
  for (const { component, box } of scene.boxes) {
    if (component === camera.booth) continue;
    // A component without height is an outline on the floor; one with height a box.
    const left = ((component.x - component.width / 2) * room.width) / 100;
    const front = ((component.y - component.height / 2) * room.depth) / 100;
    const [x0, y0, z0] = box ? box.min : [left, front, 0];
    const [x1, y1, z1] = box
      ? box.max
      : [left + (component.width * room.width) / 100, front + (component.height * room.depth) / 100, 0];
    const outline = [
      [x0, y0],
      [x1, y0],
      [x1, y1],
      [x0, y1],
    ];
    outline.forEach(([x, y], k) => {
      const [nx, ny] = outline[(k + 1) % 4];
      boxes.push(
        line(camera, { x, y, z: z1 }, { x: nx, y: ny, z: z1 }, `${component.id}t${k}`, 'component-line'),
      );
      if (box)
        boxes.push(line(camera, { x, y, z: z0 }, { x, y, z: z1 }, `${component.id}v${k}`, 'component-line'));
    });
  }
  return h('g', { class: 'stage-room' }, lines, boxes);
}
const RoomLayer = memo(RoomLayerView);

/** @param {{ scene: ReturnType<typeof stageScene>, values: Record<string, number[]> | null }} props */
function BeamLayerView({ scene, values }) {
  const beams = [];
  const lamps = [];
  for (const lamp of scene.lamps) {
    const levels = values?.[lamp.fixture.id];
    if (!levels) continue;
    const look = fixtureLook(lamp.profile, levels, lamp.placement);
    const preview =
      typeof lamp.placement.previewIntensity === 'number' ? lamp.placement.previewIntensity / 100 : 1;
    const strength = look.intensity * LIVE_LIGHT_GAIN * preview;
    const shape = beamOutline(
      scene.camera,
      lamp.origin,
      lamp.axis,
      lamp.target.point,
      lamp.target.distance,
      look.angle,
    );
    const at =
      shape?.lamp ??
      projectPoint(scene.camera, { x: lamp.origin[0], y: lamp.origin[1], z: lamp.origin[2] }, true);
    if (!at) continue;
    const id = lamp.fixture.id;
    if (shape && strength > 0.005) {
      beams.push(
        h('path', {
          key: `b${id}`,
          class: 'beam',
          'data-fixture': id,
          d: pathOf(hull([shape.lamp, ...shape.rim])),
          fill: look.color,
          'fill-opacity': (strength * 0.45).toFixed(3),
        }),
        h('path', {
          key: `p${id}`,
          class: 'pool',
          d: pathOf(shape.rim),
          fill: look.color,
          'fill-opacity': (strength * 0.7).toFixed(3),
        }),
      );
    }
    lamps.push(
      h(
        'circle',
        {
          key: `l${id}`,
          class: 'lamp',
          'data-fixture': id,
          'data-intensity': look.intensity.toFixed(3),
          cx: at[0],
          cy: at[1],
          r: 1.1,
          fill: strength > 0.005 ? look.color : '#3a3848',
        },
        h('title', null, lamp.fixture.name),
      ),
    );
  }
  return h('g', null, h('g', { class: 'stage-beams' }, beams), h('g', { class: 'stage-lamps' }, lamps));
}
const BeamLayer = memo(BeamLayerView);

/** @param {{ scene: ReturnType<typeof stageScene>, strips: Record<string, number[][]> | null }} props */
function StripLayerView({ scene, strips }) {
  const segments = [];
  for (const strip of scene.strips) {
    const colors = strips?.[strip.id];
    const count = Array.isArray(colors) && colors.length ? colors.length : 1;
    for (let k = 0; k < count; k += 1) {
      const along = (t) => ({
        x: strip.start.x + (strip.end.x - strip.start.x) * t,
        y: strip.start.y + (strip.end.y - strip.start.y) * t,
        z: strip.start.z + (strip.end.z - strip.start.z) * t,
      });
      const segment = projectSegment(scene.camera, along(k / count), along((k + 1) / count));
      if (!segment) continue;
      const rgb = Array.isArray(colors?.[k]) ? colors[k] : [40, 38, 52];
      segments.push(
        h('line', {
          key: `${strip.id}:${k}`,
          class: 'strip',
          'data-strip': strip.id,
          x1: segment[0][0],
          y1: segment[0][1],
          x2: segment[1][0],
          y2: segment[1][1],
          stroke: `rgb(${rgb.map((part) => Math.round(part)).join(',')})`,
        }),
      );
    }
  }
  return h('g', { class: 'stage-strips' }, segments);
}
const StripLayer = memo(StripLayerView);

/** Keeps the previous object while a new reply carries the same content, so its layer stays. */
function useSteady() {
  const last = useRef({ text: '', value: /** @type {any} */ (null) });
  return (value) => {
    const text = JSON.stringify(value ?? null);
    if (text !== last.current.text) last.current = { text, value };
    return last.current.value;
  };
}

/** @param {{ connected: boolean, chip: string }} props the chip's text, so a change of status redraws */
function StagePreviewView({ connected }) {
  const [message, setMessage] = useState('Loading stage preview…');
  const [frame, setFrame] = useState(/** @type {PreviewSample & { rig: Rig } | null} */ (null));
  const steadyValues = useSteady();
  const steadyStrips = useSteady();
  const viewport = useRef(/** @type {HTMLDivElement | null} */ (null));
  // A layout effect stops the polling in the commit that takes the panel away: once it has gone,
  // no request for it starts.
  useLayoutEffect(() => {
    let visible = true;
    const observer = new IntersectionObserver(
      (entries) => (visible = entries.some((entry) => entry.isIntersecting)),
    );
    if (viewport.current) observer.observe(viewport.current);
    startStagePreview(
      (next, failed) => {
        if (failed || !next) return setMessage('Waiting for the stage preview…');
        setMessage('');
        setFrame((previous) => {
          const values = steadyValues(next.values);
          const strips = steadyStrips(next.strips);
          if (
            previous &&
            previous.rig === next.show &&
            previous.values === values &&
            previous.strips === strips
          )
            return previous;
          return { rig: next.show, values, strips };
        });
      },
      () => visible && document.visibilityState === 'visible' && state.connected,
    );
    return () => {
      observer.disconnect();
      stopStagePreview();
    };
  }, []);
  const rig = frame?.rig ?? null;
  // The show rules in web/model are not typed yet; the default map is a whole map.
  const scene = useMemo(
    () => (rig ? stageScene(rig, /** @type {(rig: Rig) => SanctuaryMap} */ (defaultMap)) : null),
    [rig],
  );
  const hasMap = !!(rig ?? state.show)?.sanctuaryMap;
  const boothName = scene?.camera.booth?.name;
  const label = `${hasMap ? 'Sanctuary' : 'Example layout'} viewed from ${hasMap && boothName ? boothName : 'the rear of the room'}`;
  const text = !connected && state.mode === 'lan' ? 'Waiting for the booth…' : message;
  return h(
    'section',
    { class: 'panel stage-panel', 'aria-label': 'Stage Preview' },
    h('div', { class: 'panel-head' }, h('h2', null, 'Stage Preview'), h(StatusChip, { current: state })),
    h(
      'div',
      { class: 'stage-viewport', ref: viewport, role: 'img', 'aria-label': label },
      scene &&
        h(
          'svg',
          {
            class: 'stage-drawing',
            viewBox: '0 0 100 100',
            preserveAspectRatio: 'none',
            overflow: 'hidden',
            'aria-hidden': 'true',
          },
          h(RoomLayer, { scene }),
          h(BeamLayer, { scene, values: frame?.values ?? null }),
          h(StripLayer, { scene, strips: frame?.strips ?? null }),
        ),
      text && h('p', { class: 'stage-message' }, text),
    ),
  );
}

export const StagePreview = memo(StagePreviewView);
