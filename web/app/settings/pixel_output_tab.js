// The Pixel Output tab: DDP pixel controllers, added, edited and removed through one dialog.
import { h } from 'preact';
import { state } from '../state/client_state.js';
import { showUpdate } from '../state/show_update.js';
import { closeDialog, confirmDialog, openDialog } from '../shell/dialog.js';
import { showNotice } from '../shell/notices.js';
import { randomId } from '../../model/object_ids.js';
import { pixelControllersOf } from '../../model/pixel_controllers.js';
import { OutputLine } from './output_line.js';
import { paintsBeyond, removePixelController } from './pixel_edits.js';
import { pixelCountText } from './settings_text.js';

/** @typedef {import('../../types.js').PixelController} PixelController */

/** @param {PixelController} controller */
function askRemove(controller) {
  confirmDialog(
    `Remove ${controller.name}?`,
    'This removes its pixel looks from saved scenes. Mapped strips keep their positions and become unassigned.',
    'Remove controller',
    async () => {
      await showUpdate((show) => removePixelController(show, controller.id));
      showNotice('Pixel controller removed.');
    },
  );
}

/** @param {PixelController} [controller] */
function editController(controller) {
  const revision = state.revision;
  openDialog({
    title: controller ? 'Edit pixel controller' : 'Add pixel controller',
    submitLabel: 'Save controller',
    body: h(
      'div',
      { class: 'fields' },
      h(
        'label',
        { class: 'field' },
        h('span', null, 'Name'),
        h('input', {
          name: 'name',
          maxLength: 64,
          required: true,
          placeholder: 'e.g. Back wall',
          defaultValue: controller?.name ?? '',
        }),
      ),
      h(
        'label',
        { class: 'field' },
        h('span', null, 'Controller IPv4 address'),
        h('input', { name: 'host', maxLength: 15, required: true, defaultValue: controller?.host ?? '' }),
      ),
      h(
        'label',
        { class: 'field' },
        h('span', null, 'Pixel count'),
        h('input', {
          name: 'count',
          type: 'number',
          min: 1,
          max: 4096,
          step: 1,
          required: true,
          defaultValue: controller ? String(controller.count) : '',
        }),
      ),
      h(
        'label',
        { class: 'field' },
        h('span', null, 'Color format'),
        h(
          'select',
          { name: 'format' },
          ['RGB', 'RGBW'].map((format) =>
            h(
              'option',
              { key: format, value: format, selected: format === (controller?.format ?? 'RGBW') },
              format,
            ),
          ),
        ),
      ),
      h('p', { class: 'help' }, 'Match the total LED count and color format configured on the controller.'),
    ),
    extraButtons: controller
      ? [{ label: 'Remove controller', danger: true, action: () => (closeDialog(), askRemove(controller)) }]
      : [],
    action: async (fields) => {
      const count = /^\d+$/.test(String(fields.count).trim()) ? Number(String(fields.count).trim()) : NaN;
      const values = {
        name: String(fields.name).trim(),
        host: String(fields.host).trim(),
        count,
        format: String(fields.format),
      };
      await showUpdate((show) => {
        if (controller && paintsBeyond(show, controller.id, count)) {
          throw new Error(
            'A saved scene uses pixels beyond the new count. Clear those pixels in Program first.',
          );
        }
        const list = Array.isArray(show.pixelControllers) ? show.pixelControllers : [];
        show.pixelControllers = controller
          ? list.map((entry) => (entry.id === controller.id ? { ...entry, ...values } : entry))
          : [...list, { id: randomId('pixel'), ...values }];
      }, revision);
      showNotice('Pixel controller saved.');
    },
  });
}

export function PixelOutputTab() {
  const controllers = pixelControllersOf(state.show);
  return h(
    'section',
    { class: 'panel', 'aria-labelledby': 'pixels-heading' },
    h(
      'div',
      { class: 'panel-head' },
      h(
        'div',
        null,
        h('h2', { id: 'pixels-heading' }, 'Direct pixel output'),
        h('p', { class: 'muted' }, 'DDP over Ethernet'),
      ),
      h('button', { type: 'button', class: 'secondary', onClick: () => editController() }, 'Add controller'),
    ),
    h(OutputLine, null),
    h(
      'p',
      { class: 'muted' },
      'Connect a wired WLED controller to the lighting network and use its IP address. Set colors by pixel number in Program.',
    ),
    h(
      'ul',
      { class: 'settings-list', 'aria-label': 'Pixel controllers' },
      controllers.map((controller) =>
        h(
          'li',
          { class: 'settings-row', key: controller.id },
          h(
            'div',
            null,
            h('strong', null, controller.name),
            h(
              'span',
              { class: 'muted' },
              `${controller.host} · ${pixelCountText(controller.count)} · ${controller.format}`,
            ),
          ),
          h(
            'button',
            {
              type: 'button',
              class: 'secondary',
              'aria-label': `Edit ${controller.name}`,
              onClick: () => editController(controller),
            },
            'Edit',
          ),
        ),
      ),
    ),
  );
}
