// The Live screen: banner, scene cards, master, output monitor, pre-service check and the
// optional stage preview.
import { h } from 'preact';
import { useEffect } from 'preact/hooks';
import { state, update, deviceMayControlLive } from '../state/client_state.js';
import { isEditorRole } from '../state/route.js';
import { LIVE_STAGE_KEY, writeText } from '../state/browser_storage.js';
import { Banner } from './banner.js';
import { SceneGrid } from './scene_grid.js';
import { MasterFader } from './master_fader.js';
import { OutputMonitor } from './output_monitor.js';
import { PreServiceCheck } from './pre_service_check.js';
import { StagePreview } from './stage_preview.js';
import { fireScene } from '../state/live_actions.js';
import { liveOrder, mayArrange } from './live_order_moves.js';
import { showError } from '../shell/notices.js';
import { isDialogOpen } from '../shell/dialog.js';
import { changeUser } from '../shell/change_user.js';
import { memo } from '../shell/memo.js';
import { outputStatus } from '../shell/output_status.js';

/** @typedef {import('../../types.js').Scene} Scene */

// Asking for the media query on every redraw cost more than the redraw; its answer is live.
/** @type {MediaQueryList | null} */
let pointerQuery = null;
const coarsePointer = () => {
  if (!pointerQuery && typeof window.matchMedia === 'function')
    pointerQuery = window.matchMedia('(pointer: coarse)');
  return !!pointerQuery?.matches;
};

/** The scenes in Live order, the same array for as long as the show and the order are the same. */
let ordered = {
  scenes: /** @type {Scene[] | null} */ (null),
  order: /** @type {string[] | null} */ (null),
  list: /** @type {Scene[]} */ ([]),
};
function orderedScenes() {
  const scenes = Array.isArray(state.show?.scenes) ? state.show.scenes : [];
  if (ordered.scenes === scenes && ordered.order === state.liveGrid.order) return ordered.list;
  const byId = new Map(scenes.map((scene) => [scene.id, scene]));
  ordered = {
    scenes,
    order: state.liveGrid.order,
    list: liveOrder()
      .map((id) => byId.get(id))
      .filter(Boolean),
  };
  return ordered.list;
}

const EMPTY = /** @type {Scene[]} */ ([]);
const ScenesPanel = memo(function ScenesPanel({ scenes, activeId, pressable, enabled, arrangeable, editor }) {
  return h(
    'section',
    { class: 'panel scenes-panel', 'aria-labelledby': 'scenes-heading' },
    h('div', { class: 'panel-head' }, h('h2', { id: 'scenes-heading' }, `Scenes · ${scenes.length}`)),
    scenes.length
      ? h(SceneGrid, { scenes, activeId, pressable, enabled, arrangeable, onFire })
      : h(
          'div',
          { class: 'empty' },
          h('p', null, h('strong', null, 'No scenes yet')),
          h(
            'p',
            null,
            editor
              ? 'Patch your lights, then save a look in Program.'
              : 'An editor or administrator can add scenes to this show.',
          ),
        ),
  );
});
/** @param {string} id */
const onFire = (id) => fireScene(id, showError);

const MasterPanel = memo(function MasterPanel({ master, enabled, ticks }) {
  return h('section', { class: 'panel master-panel' }, h(MasterFader, { master, enabled, ticks }));
});

const PageHead = memo(function PageHead({ subline, stage, lan }) {
  return h(
    'header',
    { class: 'page-head' },
    h('div', null, h('h1', null, 'Live control'), h('p', { class: 'muted' }, subline)),
    h(
      'div',
      { class: 'page-actions' },
      h(
        'button',
        {
          type: 'button',
          class: 'secondary',
          'aria-pressed': stage ? 'true' : 'false',
          onClick: () => {
            writeText(LIVE_STAGE_KEY, stage ? 'false' : 'true');
            update({ liveStageVisible: !stage });
          },
        },
        'Stage Preview',
      ),
      lan &&
        h(
          'button',
          { type: 'button', class: 'secondary', onClick: () => changeUser().catch(showError) },
          'Change User',
        ),
    ),
  );
});

/** @param {KeyboardEvent} event */
function onDigit(event) {
  if (
    state.page !== 'live' ||
    state.screen !== 'frame' ||
    event.repeat ||
    event.altKey ||
    event.ctrlKey ||
    event.metaKey
  )
    return;
  if (!/^[1-9]$/.test(event.key) || isDialogOpen() || !deviceMayControlLive()) return;
  const target = /** @type {HTMLElement | null} */ (event.target);
  if (target && (target.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(target.tagName))) return;
  const scene = orderedScenes()[Number(event.key) - 1];
  if (scene) fireScene(scene.id, showError);
}

export function LiveScreen() {
  useEffect(() => {
    window.addEventListener('keydown', onDigit);
    return () => window.removeEventListener('keydown', onDigit);
  }, []);
  const scenes = orderedScenes();
  const playback = state.playback;
  const mayControl = deviceMayControlLive();
  const editor = isEditorRole(state.mode === 'lan' ? state.user?.role : 'admin');
  const stage = state.liveStageVisible;
  const subline =
    scenes.length > 1
      ? coarsePointer()
        ? 'Tap a scene to fire it. Touch and hold to rearrange.'
        : 'Click a scene to fire it. Drag to rearrange.'
      : 'Fire scenes and manage the room’s light level.';
  const scenesPanel = h(ScenesPanel, {
    scenes,
    activeId: playback?.activeId ?? null,
    pressable: !playback?.audition && !playback?.heldLook,
    enabled: mayControl,
    arrangeable: mayArrange(),
    editor,
  });
  const master = h(MasterPanel, {
    master: Number.isFinite(playback?.master) ? playback.master : 100,
    enabled: mayControl,
    ticks: !stage,
  });
  const banner = h(Banner, {
    playback,
    scenes: Array.isArray(state.show?.scenes) ? state.show.scenes : EMPTY,
  });
  return h(
    'div',
    { class: `live${stage ? ' live-stage' : ''}` },
    h(PageHead, { subline, stage, lan: state.mode === 'lan' }),
    stage
      ? h(
          'div',
          { class: 'live-columns' },
          h(
            'div',
            { class: 'stage-column' },
            h(StagePreview, { connected: state.connected, chip: outputStatus(state).text }),
            banner,
          ),
          h('div', { class: 'control-column' }, scenesPanel, master),
        )
      : h(
          'div',
          { class: 'live-columns' },
          h('div', { class: 'control-column' }, banner, scenesPanel, master),
          h('div', { class: 'side-column' }, h(OutputMonitor, { show: state.show, playback })),
        ),
    h(PreServiceCheck, { open: !stage }),
  );
}
