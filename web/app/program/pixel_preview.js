// The cue's pixels drawn as one strip per controller: the static ranges with the effects over them,
// moving while "Preview effects" runs and held on the last frame when paused.
import { h } from 'preact';
import { useLayoutEffect, useMemo, useRef } from 'preact/hooks';
import { createPixelRenderer } from '../../model/pixel_render.js';

/**
 * RGBA bytes for a canvas from a controller's 4-byte-per-pixel buffer. The white byte has no lamp
 * of its own on a screen, so it lifts all three colours, as the stage would look.
 * @param {Uint8Array} buffer @param {number} count
 */
export function previewPixels(buffer, count) {
  const out = new Uint8ClampedArray(count * 4);
  for (let pixel = 0; pixel < count; pixel += 1) {
    const at = pixel * 4;
    const white = buffer[at + 3] ?? 0;
    for (let k = 0; k < 3; k += 1) out[at + k] = (buffer[at + k] ?? 0) + white;
    out[at + 3] = 255;
  }
  return out;
}

/** @param {HTMLCanvasElement} canvas @param {Uint8Array | undefined} buffer @param {number} count */
function draw(canvas, buffer, count) {
  const context = canvas.getContext('2d');
  if (!context || count < 1) return;
  context.putImageData(
    new ImageData(previewPixels(buffer ?? new Uint8Array(count * 4), count), count, 1),
    0,
    0,
  );
}

/**
 * The preview clock survives pauses: resuming goes on from the paused frame.
 * @type {{ elapsed: number, since: number | null }}
 */
const clock = { elapsed: 0, since: null };
const now = () => (clock.since === null ? clock.elapsed : clock.elapsed + performance.now() - clock.since);

/** @param {boolean} playing */
export function setPreviewPlaying(playing) {
  if (playing && clock.since === null) clock.since = performance.now();
  if (!playing && clock.since !== null) {
    clock.elapsed = now();
    clock.since = null;
  }
}
export const previewPlaying = () => clock.since !== null;

/**
 * @param {{ show: any, controllers: any[], pixels: any, effects: any[], playing: boolean }} props
 */
export function PixelPreview({ show, controllers, pixels, effects, playing }) {
  const canvases = useRef(/** @type {Map<string, HTMLCanvasElement>} */ (new Map()));
  const render = useMemo(() => createPixelRenderer(show, pixels, effects), [show, pixels, effects]);
  // A layout effect paints in the same commit that changes the page around the strips: once the
  // button reads "Preview effects" again, the strips already show the paused frame, and an edit is
  // never seen beside the strips of the look before it.
  useLayoutEffect(() => {
    const paint = () => {
      const look = render(now());
      for (const controller of controllers) {
        const canvas = canvases.current.get(controller.id);
        if (canvas) draw(canvas, look.get(controller.id), controller.count);
      }
    };
    paint();
    if (!playing) return undefined;
    let frame = requestAnimationFrame(function next() {
      paint();
      frame = requestAnimationFrame(next);
    });
    return () => cancelAnimationFrame(frame);
  }, [render, controllers, playing]);
  return h(
    'div',
    { class: 'pixel-preview' },
    controllers.map((controller) =>
      h('canvas', {
        key: controller.id,
        class: 'pixel-strip',
        width: Math.max(1, controller.count),
        height: 1,
        role: 'img',
        'aria-label': `${controller.name} pixels`,
        'data-controller': controller.id,
        ref: (/** @type {HTMLCanvasElement | null} */ canvas) => {
          if (canvas) canvases.current.set(controller.id, canvas);
          else canvases.current.delete(controller.id);
        },
      }),
    ),
  );
}
