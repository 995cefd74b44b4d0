// The output status line of the three output tabs: the chip, the arm button on the booth and the
// safety reminder. Arming asks first; disarming never waits for a question.
import { h } from 'preact';
import { state, update } from '../state/client_state.js';
import { applyState } from '../state/apply_state.js';
import { consoleRequest } from '../state/console_request.js';
import { StatusChip } from '../shell/output_status.js';
import { confirmDialog } from '../shell/dialog.js';
import { showError, showNotice } from '../shell/notices.js';

let switching = false;

/** @param {{ armed: boolean, transport?: 'ethernet' | 'usb' }} body */
async function sendOutput(body) {
  if (switching) return;
  switching = true;
  update({});
  try {
    const before = state.output;
    const reply = await consoleRequest('output', { method: 'POST', body });
    // The console announces the transport's first frames on the event stream, which can overtake
    // this reply; an output status that came by the stream meanwhile is the newer one.
    if (state.output !== before) delete reply.output;
    applyState(reply);
    showNotice(
      !body.armed
        ? 'Output disarmed.'
        : body.transport === 'usb'
          ? 'USB output armed.'
          : 'Ethernet output armed.',
    );
  } finally {
    switching = false;
    update({});
  }
}

/** @param {{ usb?: boolean }} props */
export function OutputLine({ usb = false }) {
  const armed = !!state.playback?.armed;
  const label = armed ? 'Disarm output' : usb ? 'Arm USB output' : 'Arm Ethernet output';
  const onClick = () => {
    if (armed) {
      sendOutput({ armed: false }).catch(showError);
      return;
    }
    confirmDialog(
      `${label}?`,
      usb
        ? 'Send the current look on the selected universe through the USB interface.'
        : 'Send the current look to the configured Ethernet controllers.',
      label,
      () => sendOutput({ armed: true, transport: usb ? 'usb' : 'ethernet' }),
      false,
    );
  };
  return h(
    'div',
    { class: 'output-line' },
    h(
      'div',
      { class: 'output-line-status' },
      h(StatusChip, { current: state }),
      state.mode === 'lan' &&
        h(
          'button',
          {
            type: 'button',
            class: armed ? 'secondary' : 'primary',
            disabled: switching || !state.connected,
            onClick,
          },
          label,
        ),
    ),
    h(
      'p',
      { class: 'muted small' },
      'Keep emergency and exit lighting independent of console output. ',
      h('a', { href: '/safety.html' }, 'Operating & Safety Notice'),
    ),
  );
}
