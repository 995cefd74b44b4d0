// The stage preview's geometry and fixture looks: where fixtures point, where beams land, what the
// booth sees, and the colour, intensity and angle a fixture's output gives.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  beamAxis,
  beamTarget,
  boothCamera,
  boxHit,
  projectPoint,
  projectSegment,
  stageScene,
  verticalSpan,
} from '../../web/app/live/stage_geometry.js';
import { defaultMap } from '../../web/model/map_default.js';
import { beamAngle, fixtureLook } from '../../web/app/live/fixture_look.js';

const ROOM = { width: 80, depth: 60, ceilingFt: undefined };
const close = (actual, expected, what) =>
  actual.forEach((part, k) =>
    assert.ok(Math.abs(part - expected[k]) < 1e-9, `${what}: ${actual} vs ${expected}`),
  );

test('fixtures point along their mount, pan and tilt, or their older aim', () => {
  const cases = [
    ['hung, tilt 0', { direction: { mount: 'hung', pan: 0, tilt: 0 } }, 12, [0, 0, -1]],
    ['above, tilt 0', { direction: { mount: 'above', pan: 0, tilt: 0 } }, 12, [0, 0, 1]],
    ['hung, pan 90, tilt 90', { direction: { mount: 'hung', pan: 90, tilt: 90 } }, 12, [1, 0, 0]],
    [
      'hung, pan 0, tilt 90 faces the front wall',
      { direction: { mount: 'hung', pan: 0, tilt: 90 } },
      12,
      [0, -1, 0],
    ],
    [
      'side, bearing 90, tilt 0',
      { direction: { mount: 'side', pan: 0, tilt: 0 }, sideBearing: 90 },
      12,
      [1, 0, 0],
    ],
    [
      'side, bearing 0, tilt 0',
      { direction: { mount: 'side', pan: 0, tilt: 0 }, sideBearing: 0 },
      12,
      [0, -1, 0],
    ],
    ['older aim', { aimX: 3, aimY: 0, targetFt: 8 }, 12, [0.6, 0, -0.8]],
    ['no aim at all', {}, 12, [0, 0, -1]],
  ];
  for (const [what, placement, mount, axis] of cases) close(beamAxis(placement, mount), axis, what);
});

test('the drawing reaches the ceiling, else 12 ft or the tallest thing in 5 ft steps', () => {
  const cases = [
    [{}, ROOM, 12],
    [{ fixtures: { a: { x: 50, y: 50, elevationFt: 21 } } }, ROOM, 25],
    [{ fixtures: { a: { x: 50, y: 50, elevationFt: 21, hidden: true } } }, ROOM, 12],
    [{ components: [{ id: 'w', type: 'wall', baseFt: 2, tallFt: 14 }] }, ROOM, 20],
    [{ strips: [{ start: { z: 13 }, end: { z: 1 } }] }, ROOM, 15],
    [{ fixtures: { a: { x: 50, y: 50, elevationFt: 21 } } }, { ...ROOM, ceilingFt: 30 }, 30],
  ];
  for (const [map, room, span] of cases) assert.equal(verticalSpan(map, room, []), span, JSON.stringify(map));
});

test('beams land where they meet the room or the first blocking box, or at a manual target height', () => {
  const stage = { min: [20, 0, 0], max: [60, 15, 3] };
  const cases = [
    ['straight down to the floor', {}, [40, 30, 12], [0, 0, -1], [], [40, 30, 0], 12],
    ['down onto the stage top', {}, [40, 10, 12], [0, 0, -1], [stage], [40, 10, 3], 9],
    [
      'a blocker behind the fixture is ignored',
      {},
      [40, 30, 12],
      [0, 0, -1],
      [{ min: [0, 0, 13], max: [80, 60, 14] }],
      [40, 30, 0],
      12,
    ],
    ['towards the right wall', {}, [40, 30, 12], [1, 0, 0], [], [80, 30, 12], 40],
    [
      'manual target height with a direction',
      { targetMode: 'manual', targetFt: 4, direction: { mount: 'hung' } },
      [40, 30, 12],
      [0, 0, -1],
      [stage],
      [40, 30, 4],
      8,
    ],
    [
      'manual target that the axis never reaches stops at the floor',
      { targetMode: 'manual', targetFt: 20, direction: { mount: 'hung' } },
      [40, 30, 12],
      [0.6, 0, -0.8],
      [],
      [49, 30, 0],
      15,
    ],
  ];
  for (const [what, placement, origin, axis, blockers, point, distance] of cases) {
    const target = beamTarget(placement, origin, axis, ROOM, 20, blockers);
    close(target.point, point, what);
    assert.ok(Math.abs(target.distance - distance) < 1e-9, what);
  }
  // A ray parallel to a pair of faces meets the box only from between them.
  assert.equal(boxHit([0, 0, 5], [1, 0, 0], { min: [10, -1, 6], max: [20, 1, 8] }), null);
  assert.deepEqual(boxHit([0, 0, 7], [1, 0, 0], { min: [10, -1, 6], max: [20, 1, 8] }), [10, 20]);
});

test('the booth sees the stage ahead at the middle of the drawing and nothing behind it', () => {
  const map = {
    components: [
      { id: 'stage', type: 'stage', x: 50, y: 19, width: 78, height: 25 },
      { id: 'booth', type: 'booth', name: 'Sound booth', x: 50, y: 93, width: 25, height: 9 },
    ],
  };
  const camera = boothCamera(map, ROOM, 12);
  assert.equal(camera.booth?.name, 'Sound booth');
  close([camera.eye.x, camera.eye.y, camera.eye.z], [40, 55.8, 4], 'eye');
  close([camera.fx, camera.fy], [0, -1], 'forward');
  const ahead = projectPoint(camera, { x: 40, y: 11.4, z: 6 });
  assert.ok(ahead && Math.abs(ahead[0] - 50) < 1e-9 && Math.abs(ahead[1] - 50) < 1e-9, String(ahead));
  assert.equal(projectPoint(camera, { x: 40, y: 59, z: 4 }), null);
  // A line from behind the eye to the stage is cut at the near plane, not dropped.
  const segment = projectSegment(camera, { x: 40, y: 59, z: 6 }, { x: 40, y: 11.4, z: 6 });
  assert.ok(segment && Math.abs(segment[1][0] - 50) < 1e-9);
  assert.equal(projectSegment(camera, { x: 0, y: 59, z: 0 }, { x: 80, y: 59, z: 0 }), null);

  // Without a map of its own the example layout is seen from the middle of the rear wall.
  const example = stageScene({ fixtures: [{ id: 'wash-l', profileId: 'p' }], profiles: [] }, defaultMap);
  close([example.camera.eye.x, example.camera.eye.y, example.camera.eye.z], [40, 60, 4], 'example eye');
  assert.equal(example.camera.booth, null);
  assert.equal(example.lamps.length, 1);
  const mapped = stageScene({ fixtures: [], profiles: [], sanctuaryMap: map }, defaultMap);
  assert.equal(mapped.camera.booth?.id, 'booth');
});

test('a fixture’s look: colour mix, intensity, closed shutter and beam angle', () => {
  const rgbw = {
    channels: [
      { role: 'intensity' },
      { role: 'red' },
      { role: 'green' },
      { role: 'blue' },
      { role: 'white', name: 'Warm white' },
    ],
  };
  const dimmer = { channels: [{ role: 'intensity' }] };
  const wheel = {
    channels: [
      { role: 'intensity' },
      {
        role: 'color-wheel',
        ranges: [
          { name: 'Open', min: 0, max: 9 },
          { name: 'Color: Cyan', min: 10, max: 19 },
        ],
      },
    ],
  };
  const shutter = {
    channels: [
      { role: 'intensity' },
      {
        role: 'shutter',
        ranges: [
          { name: 'Closed', min: 0, max: 9 },
          { name: 'Open', min: 10, max: 255 },
        ],
      },
    ],
  };
  const cases = [
    ['red at full', rgbw, [255, 255, 0, 0, 0], { color: 'rgb(255,0,0)', intensity: 1 }],
    [
      'red at half intensity',
      rgbw,
      [255, 255, 0, 0, 0].map((v, k) => (k === 0 ? 51 : v)),
      { color: 'rgb(255,0,0)', intensity: 0.2 },
    ],
    ['warm white channel', rgbw, [255, 0, 0, 0, 255], { color: 'rgb(255,201,148)', intensity: 1 }],
    ['a plain dimmer is warm white', dimmer, [255], { color: 'rgb(255,235,204)', intensity: 1 }],
    ['a dark dimmer', dimmer, [0], { color: 'rgb(255,235,204)', intensity: 0 }],
    ['a colour wheel', wheel, [255, 12], { color: 'rgb(0,255,255)', intensity: 1 }],
    ['a closed shutter', shutter, [255, 3], { color: 'rgb(255,235,204)', intensity: 0 }],
    ['an open shutter', shutter, [255, 200], { color: 'rgb(255,235,204)', intensity: 1 }],
  ];
  for (const [what, profile, levels, expected] of cases) {
    const look = fixtureLook(profile, levels);
    assert.equal(look.color, expected.color, what);
    assert.ok(Math.abs(look.intensity - expected.intensity) < 1e-9, `${what}: ${look.intensity}`);
  }
  const angles = [
    [undefined, null, undefined, 30],
    [{ type: 'fixed', angle: 19 }, null, undefined, 19],
    [{ type: 'fixed', angle: 19 }, null, 40, 40],
    [{ type: 'variable', min: 10, max: 50 }, 0.25, undefined, 20],
    [{ type: 'variable', min: 10, max: 50 }, null, undefined, 30],
    [{ type: 'variable', min: 10, max: 50 }, 0.25, 60, 20],
    [{ type: 'variable' }, 0.5, undefined, 30],
  ];
  for (const [beam, zoom, lens, angle] of angles)
    assert.equal(beamAngle(beam, zoom, lens), angle, JSON.stringify({ beam, zoom, lens }));
});
