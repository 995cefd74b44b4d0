// Feeds the stage preview while it is on screen: from the console in "lan" mode, else from the
// browser's own playback engine. Only the newest loop counts, so closing and reopening the
// preview never leaves two loops running.
import { state } from './client_state.js';
import { consoleRequest } from './console_request.js';

/** @typedef {import('../../types.js').Rig} Rig */
/** @typedef {import('../../types.js').PreviewSample} PreviewSample */

export const POLL_GAP_MS = 160;

let loop = 0;
let timer = 0;
/** @type {(() => PreviewSample & { show: Rig }) | null} */
let localSample = null;

/** @param {() => PreviewSample & { show: Rig }} sample the local engine's frame */
export function useLocalPreview(sample) {
  localSample = sample;
}

export function stopStagePreview() {
  loop += 1;
  clearTimeout(timer);
}

/**
 * @param {(frame: PreviewSample & { rig: string | null, show: Rig } | null, failed: boolean) => void} onFrame
 * @param {() => boolean} mayRun
 */
export function startStagePreview(onFrame, mayRun) {
  stopStagePreview();
  const mine = loop;
  /** @type {string | null} the last rig key received: the console sends the rig again only when its key changed */
  let rig = null;
  /** @type {Rig | null} */
  let show = null;
  const poll = async () => {
    if (mine !== loop) return;
    if (!mayRun()) {
      timer = setTimeout(poll, POLL_GAP_MS * 3);
      return;
    }
    try {
      if (state.mode !== 'lan') {
        if (!localSample) throw new Error('no local engine');
        const sample = localSample();
        onFrame(
          { rig: null, values: sample.values ?? {}, strips: sample.strips ?? {}, show: sample.show },
          false,
        );
      } else {
        const reply = await consoleRequest(
          `live-preview${rig !== null ? `?rig=${encodeURIComponent(String(rig))}` : ''}`,
        );
        if (mine !== loop) return;
        if (reply.show) show = reply.show;
        rig = reply.rig ?? null;
        onFrame({ rig, values: reply.values ?? {}, strips: reply.strips ?? {}, show }, false);
      }
    } catch {
      if (mine !== loop) return;
      onFrame(null, true);
    }
    timer = setTimeout(poll, POLL_GAP_MS);
  };
  poll();
}
