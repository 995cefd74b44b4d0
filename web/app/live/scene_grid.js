// The grid of scene cards: click to fire, digits 1–9, drag (mouse, or touch after a hold) or
// Alt+Left/Right to rearrange.
import { h } from 'preact';
import { memo } from '../shell/memo.js';
import { useEffect, useLayoutEffect, useRef } from 'preact/hooks';
import { sceneSwatch } from '../../model/scenes.js';
import { moveCard } from './live_order_moves.js';
import { showError } from '../shell/notices.js';
import { state } from '../state/client_state.js';
import { SceneIcon } from './scene_icons.js';
import { cueListDetail, fadeText } from './scene_text.js';

/** @typedef {import('../../types.js').Scene} Scene */

export const DRAG_THRESHOLD_PX = 7;
export const TOUCH_HOLD_MS = 420;
const EDGE_PX = 54;
const SCROLL_STEP_PX = 10;

/**
 * Pointer-driven rearranging; kept outside Preact's state so a drag never redraws the grid.
 * @param {() => HTMLElement | null} gridElement
 */
function createDragger(gridElement) {
  /** @type {any} */
  let drag = null;
  let frame = 0;
  let suppressClick = false;

  const cardAt = (x, y) =>
    /** @type {HTMLElement | null} */ (document.elementFromPoint(x, y)?.closest('[data-scene-id]') ?? null);
  const clearMarks = () =>
    gridElement()
      ?.querySelectorAll('.drop-target, .dragging')
      .forEach((element) => element.classList.remove('drop-target', 'dragging'));

  function end(commit) {
    if (!drag) return;
    const finished = drag;
    drag = null;
    clearTimeout(finished.holdTimer);
    cancelAnimationFrame(frame);
    clearMarks();
    window.removeEventListener('pointermove', onMove);
    window.removeEventListener('pointerup', onUp);
    window.removeEventListener('pointercancel', onCancel);
    window.removeEventListener('keydown', onKey, true);
    window.removeEventListener('blur', onCancel);
    window.removeEventListener('touchmove', holdPage);
    if (!finished.active) return;
    suppressClick = true;
    setTimeout(() => (suppressClick = false), 0);
    if (!commit || !finished.target || finished.target === finished.source) return;
    const cards = Array.from(gridElement()?.querySelectorAll('[data-scene-id]') ?? []).map((element) =>
      element.getAttribute('data-scene-id'),
    );
    const position = cards.indexOf(finished.target) > cards.indexOf(finished.source) ? 'after' : 'before';
    moveCard({ source: finished.source, target: finished.target, position }, finished.revision).catch(
      showError,
    );
  }

  function autoscroll() {
    if (!drag?.active) return;
    if (drag.y < EDGE_PX) window.scrollBy(0, -SCROLL_STEP_PX);
    else if (drag.y > window.innerHeight - EDGE_PX) window.scrollBy(0, SCROLL_STEP_PX);
    frame = requestAnimationFrame(autoscroll);
  }

  function activate() {
    drag.active = true;
    gridElement()
      ?.querySelector(`[data-scene-id="${CSS.escape(drag.source)}"]`)
      ?.classList.add('dragging');
    frame = requestAnimationFrame(autoscroll);
  }

  /** @param {PointerEvent} event */
  function onMove(event) {
    if (!drag || event.pointerId !== drag.pointerId) return;
    drag.x = event.clientX;
    drag.y = event.clientY;
    const distance = Math.hypot(event.clientX - drag.startX, event.clientY - drag.startY);
    if (!drag.active) {
      if (distance < DRAG_THRESHOLD_PX) return;
      if (drag.touch) return end(false); // moved before the hold ended: the page scrolls instead
      activate();
    }
    event.preventDefault();
    const card = cardAt(event.clientX, event.clientY);
    const target = card?.getAttribute('data-scene-id') ?? null;
    if (target !== drag.target) {
      gridElement()
        ?.querySelectorAll('.drop-target')
        .forEach((element) => element.classList.remove('drop-target'));
      if (card && target !== drag.source) card.classList.add('drop-target');
      drag.target = target;
    }
  }
  const onUp = (event) => drag && event.pointerId === drag.pointerId && end(true);
  const onCancel = () => end(false);
  const onKey = (event) => event.key === 'Escape' && drag?.active && (event.preventDefault(), end(false));
  // Once a held touch has picked a card up, the finger drags the card, not the page: a scroll
  // would take the pointer away mid-drag.
  /** @param {TouchEvent} event */
  const holdPage = (event) => drag?.active && event.cancelable && event.preventDefault();

  return {
    /** @param {PointerEvent} event @param {string} sceneId @param {boolean} enabled */
    start(event, sceneId, enabled) {
      if (!enabled || drag || event.button > 0) return;
      const touch = event.pointerType === 'touch' || event.pointerType === 'pen';
      drag = {
        pointerId: event.pointerId,
        source: sceneId,
        target: null,
        startX: event.clientX,
        startY: event.clientY,
        x: event.clientX,
        y: event.clientY,
        touch,
        active: false,
        revision: state.revision,
        holdTimer: 0,
      };
      if (touch) {
        drag.holdTimer = setTimeout(() => drag && !drag.active && activate(), TOUCH_HOLD_MS);
        window.addEventListener('touchmove', holdPage, { passive: false });
      }
      window.addEventListener('pointermove', onMove, { passive: false });
      window.addEventListener('pointerup', onUp);
      window.addEventListener('pointercancel', onCancel);
      window.addEventListener('keydown', onKey, true);
      window.addEventListener('blur', onCancel);
    },
    consumeClick: () => suppressClick,
    stop: () => end(false),
    get dragging() {
      return !!drag?.active;
    },
  };
}

/**
 * @param {{ scenes: Scene[], activeId: string | null, pressable: boolean, enabled: boolean, arrangeable: boolean,
 *   onFire: (id: string) => void }} props
 */
function SceneGridView({ scenes, activeId, pressable, enabled, arrangeable, onFire }) {
  const gridRef = useRef(/** @type {HTMLDivElement | null} */ (null));
  const dragger = useRef(/** @type {ReturnType<typeof createDragger> | null} */ (null));
  if (!dragger.current) dragger.current = createDragger(() => gridRef.current);
  const focusAfterMove = useRef(/** @type {string | null} */ (null));
  useEffect(() => () => dragger.current?.stop(), []);
  // A redraw that moves the focused card out of the page and back drops its focus; it gets it back
  // in the same commit, so a key pressed right after the move still reaches the card.
  useLayoutEffect(() => {
    if (!focusAfterMove.current) return;
    /** @type {HTMLElement | null | undefined} */ (
      gridRef.current?.querySelector(`[data-scene-id="${CSS.escape(focusAfterMove.current)}"]`)
    )?.focus();
    focusAfterMove.current = null;
  });
  const ids = scenes.map((scene) => scene.id);

  /** @param {KeyboardEvent} event @param {string} id */
  const onKeyDown = (event, id) => {
    if (!event.altKey || (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight')) return;
    event.preventDefault();
    if (event.repeat || !arrangeable) return;
    const index = ids.indexOf(id);
    const neighbour = event.key === 'ArrowLeft' ? ids[index - 1] : ids[index + 1];
    if (!neighbour) return;
    focusAfterMove.current = id;
    moveCard(
      { source: id, target: neighbour, position: event.key === 'ArrowLeft' ? 'before' : 'after' },
      state.revision,
    ).catch(showError);
  };

  return h(
    'div',
    { class: 'scene-grid', ref: gridRef },
    scenes.map((scene, index) => {
      const pressed = pressable && scene.id === activeId;
      return h(
        'button',
        {
          key: scene.id,
          type: 'button',
          class: `scene-card${pressed ? ' active' : ''}`,
          style: { '--scene-color': sceneSwatch(scene.color) },
          'data-scene-id': scene.id,
          'aria-pressed': pressed ? 'true' : 'false',
          'aria-label': `Fire ${scene.name}`,
          title:
            'Click to fire. Drag to move, or touch and hold. Use Alt + Left or Right to move with a keyboard.',
          disabled: !enabled,
          onPointerDown: (event) => dragger.current?.start(event, scene.id, arrangeable),
          onContextMenu: (event) => dragger.current?.dragging && event.preventDefault(),
          onKeyDown: (event) => onKeyDown(event, scene.id),
          onClick: () => {
            if (dragger.current?.consumeClick()) return;
            onFire(scene.id);
          },
        },
        h(
          'span',
          { class: 'scene-card-top' },
          h(SceneIcon, { id: scene.id }),
          index < 9 && h('kbd', { class: 'scene-key' }, String(index + 1)),
        ),
        h('span', { class: 'scene-name' }, scene.name),
        h(
          'span',
          { class: 'scene-detail' },
          scene.sequence ? cueListDetail(scene.sequence) : fadeText(scene.fade),
        ),
        pressed && h('span', { class: 'scene-active-mark' }, 'Active'),
      );
    }),
  );
}

/** @param {Record<string, any>} before @param {Record<string, any>} after */
const sameGridProps = (before, after) =>
  before.scenes.length === after.scenes.length &&
  before.scenes.every((scene, index) => scene === after.scenes[index]) &&
  before.activeId === after.activeId &&
  before.pressable === after.pressable &&
  before.enabled === after.enabled &&
  before.arrangeable === after.arrangeable;

// State updates arrive many times a second while a cue list runs; the cards only change when the
// show, the order, the active scene or control does, so the grid skips the other redraws.
export const SceneGrid = memo(SceneGridView, sameGridProps);
