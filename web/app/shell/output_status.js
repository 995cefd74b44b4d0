// The output status chip's reading; the first matching row wins.
import { h } from 'preact';

/** @typedef {import('../../types.js').ClientState} ClientState */
/** @typedef {import('../../types.js').OutputStatus} OutputStatus */
/** @typedef {import('../../types.js').Show} Show */

/** @param {ClientState} current */
export function outputStatus(current) {
  if (current.mode !== 'lan') return { dot: 'none', text: 'Simulation' };
  if (!current.connected) return { dot: 'bad', text: 'Connection lost' };
  const output = /** @type {Partial<OutputStatus>} */ (current.output ?? {});
  const armed = !!current.playback?.armed;
  if (output.transport === 'usb') {
    if (output.error) return { dot: 'bad', text: 'USB output error' };
    if (output.transmitting) return { dot: 'good', text: 'Sending USB DMX' };
    return { dot: 'warn', text: 'Starting USB output' };
  }
  if (output.error) return { dot: 'bad', text: 'Network output error' };
  if (armed && output.transmitting) {
    let protocols = Array.isArray(output.protocols)
      ? output.protocols.filter((entry) => typeof entry === 'string')
      : [];
    if (protocols.length === 0) {
      const show = /** @type {Partial<Show>} */ (current.show ?? {});
      if (Array.isArray(show.outputs) && show.outputs.length > 0) protocols = ['Art-Net'];
      else if (Array.isArray(show.pixelControllers) && show.pixelControllers.length > 0) protocols = ['DDP'];
    }
    return { dot: 'good', text: `Sending ${protocols.join(' + ')}`.trim() };
  }
  if (armed) return { dot: 'warn', text: 'Starting output' };
  return { dot: 'off', text: 'Output disarmed' };
}

/** @param {{ current: ClientState }} props */
export function StatusChip({ current }) {
  const { dot, text } = outputStatus(current);
  return h(
    'span',
    { class: `status-chip status-${dot}`, 'data-testid': 'status-chip' },
    dot !== 'none' && h('span', { class: 'dot', 'aria-hidden': 'true' }),
    text,
  );
}
