// The browser renderer hands out looks that later frames must not change: previews keep a frame
// while the next one is drawn.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createPixelRenderer } from '../../web/model/pixel_render.js';

const show = {
  pixelControllers: [{ id: 'ctl', name: 'Rail', host: '10.0.0.50', format: 'RGBW', count: 4 }],
  sanctuaryMap: {
    components: [],
    fixtures: {},
    strips: [
      {
        id: 'a',
        name: 'A',
        start: { x: 0, y: 50, z: 8 },
        end: { x: 100, y: 50, z: 8 },
        patch: { controllerId: 'ctl', first: 1, last: 4 },
      },
    ],
  },
};
const levels = { ctl: [{ start: 1, end: 4, color: '01020304' }] };
const wipe = {
  id: 'w',
  type: 'wipe',
  name: 'Wipe',
  direction: 'right',
  brightness: 100,
  strips: ['a'],
  colors: ['ff000000', '00ff0000'],
  period: 1000,
  softness: 0,
  repeat: false,
};

test('a rendered look keeps its bytes while later frames are rendered', () => {
  const render = createPixelRenderer(show, levels, [wipe]);
  const first = render(0);
  const kept = [...first.get('ctl')];
  render(1000);
  render(500);
  assert.deepEqual([...first.get('ctl')], kept);
  assert.deepEqual([...render(0).get('ctl')], kept);
});

test('an effect that has not started leaves the static look, and rendering never changes it', () => {
  const render = createPixelRenderer(show, levels, [{ ...wipe, start: 2000, end: 3000 }]);
  const staticLook = [1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4];
  assert.deepEqual([...render(0).get('ctl')], staticLook);
  render(2500);
  assert.deepEqual([...render(1999).get('ctl')], staticLook);
});
