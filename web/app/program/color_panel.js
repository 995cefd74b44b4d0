// Colour tools: the hue and saturation wheel, a colour input, brightness, presets and the two most
// recent colours.
import { h } from 'preact';
import { useRef, useState } from 'preact/hooks';
import { state } from '../state/client_state.js';
import { effectiveColorPresets } from '../../model/show_document.js';
import {
  colorHex,
  currentColor,
  hsvToRgb,
  parseHex,
  rgbToHsv,
  wheelPosition,
  writeColor,
} from './color_tools.js';
import { edit } from './draft_store.js';
import { writeFull } from './channel_controls.js';
import { recentColors, rememberColor } from './recent_colors.js';

/** @typedef {import('../../types.js').SceneDraft} SceneDraft */
/** @typedef {import('./channel_controls.js').Target} Target */

const CENTRE_DEAD_ZONE = 0.005;

/**
 * Writes a colour to every colour target and remembers the wheel's hue and saturation.
 * @param {Record<string, Target[]>} targets @param {{ hue: number, saturation: number, value: number }} hsv @param {string | null} group
 */
function applyHsv(targets, hsv, group) {
  const rgb = hsvToRgb(hsv.hue, hsv.saturation, hsv.value);
  applyRgb(targets, rgb, group, { hue: hsv.hue, saturation: hsv.saturation });
}

function applyRgb(targets, rgb, group, memory = null) {
  const written = writeColor(targets, rgb, writeFull);
  edit((draft) => {
    const values = { ...draft.values };
    for (const [id, levels] of written) values[id] = levels;
    draft.values = values;
    if (memory) draft.wheelMemory = memory;
  }, group);
}

/** @param {{ draft: SceneDraft, targets: Record<string, Target[]> }} props */
export function ColorPanel({ draft, targets }) {
  const color = currentColor(targets);
  const memory = draft.wheelMemory ?? { hue: 0, saturation: 0 };
  const hsv = wheelPosition(color, memory);
  const [pending, setPending] = useState(/** @type {{ hue: number, saturation: number } | null} */ (null));
  const wheel = useRef(/** @type {HTMLDivElement | null} */ (null));
  const shown = pending ?? { hue: hsv.hue, saturation: hsv.saturation };
  const brightness = hsv.value === 0 ? 1 : hsv.value;

  /** @param {PointerEvent} event */
  const pick = (event) => {
    const box = wheel.current?.getBoundingClientRect();
    if (!box) return;
    const dx = event.clientX - (box.left + box.width / 2);
    const dy = event.clientY - (box.top + box.height / 2);
    const radius = box.width / 2;
    const saturation = Math.min(1, Math.hypot(dx, dy) / radius);
    let hue = ((Math.atan2(dx, -dy) * 180) / Math.PI + 360) % 360;
    if (saturation < CENTRE_DEAD_ZONE) hue = shown.hue;
    applyHsv(targets, { hue, saturation, value: brightness }, 'wheel');
  };
  const commitPending = () => {
    if (!pending) return;
    applyHsv(targets, { hue: pending.hue, saturation: pending.saturation, value: brightness }, null);
    setPending(null);
  };
  /** @param {KeyboardEvent} event */
  const onKey = (event) => {
    const step = event.shiftKey ? 10 : 1;
    const base = pending ?? { hue: hsv.hue, saturation: hsv.saturation };
    let next = null;
    if (event.key === 'ArrowLeft') next = { ...base, hue: (base.hue - step + 360) % 360 };
    else if (event.key === 'ArrowRight') next = { ...base, hue: (base.hue + step) % 360 };
    else if (event.key === 'ArrowUp')
      next = { ...base, saturation: Math.min(1, base.saturation + 0.01 * step) };
    else if (event.key === 'ArrowDown')
      next = { ...base, saturation: Math.max(0, base.saturation - 0.01 * step) };
    if (!next) return;
    event.preventDefault();
    setPending(next);
  };
  const presets = effectiveColorPresets(state.show).filter((entry) => typeof entry === 'string');
  const upperPresets = presets.map((entry) => String(entry).toUpperCase());
  const recent = recentColors()
    .filter((entry) => !upperPresets.includes(entry))
    .slice(0, 2);
  const hex = colorHex(color);
  const useHex = (value) => {
    const rgb = parseHex(value);
    if (!rgb) return;
    applyRgb(targets, rgb, null, {
      hue: rgbToHsv(rgb.red, rgb.green, rgb.blue, memory.hue).hue,
      saturation: rgbToHsv(rgb.red, rgb.green, rgb.blue).saturation,
    });
    rememberColor(value);
  };
  const angle = (shown.hue * Math.PI) / 180;
  return h(
    'div',
    { class: 'color-panel' },
    h(
      'div',
      {
        ref: wheel,
        class: 'color-wheel',
        role: 'slider',
        tabIndex: 0,
        'aria-label': 'Color wheel hue',
        'aria-valuemin': 0,
        'aria-valuemax': 359,
        'aria-valuenow': Math.round(shown.hue) % 360,
        'aria-valuetext': `Hue ${Math.round(shown.hue) % 360}°, saturation ${Math.round(shown.saturation * 100)}%`,
        onPointerDown: (event) => {
          /** @type {HTMLElement} */ (event.currentTarget).setPointerCapture?.(event.pointerId);
          pick(event);
        },
        onPointerMove: (event) => {
          if (event.buttons & 1) pick(event);
        },
        onKeyDown: onKey,
        onKeyUp: commitPending,
        onBlur: commitPending,
      },
      h('span', {
        class: 'wheel-marker',
        style: {
          left: `${50 + 50 * shown.saturation * Math.sin(angle)}%`,
          top: `${50 - 50 * shown.saturation * Math.cos(angle)}%`,
        },
        'aria-hidden': 'true',
      }),
    ),
    h(
      'div',
      { class: 'color-fields' },
      h('p', { class: 'color-status', 'aria-live': 'polite' }, color.mixed ? 'Mixed colors' : hex),
      h(
        'label',
        { class: 'field' },
        h('span', null, 'RGB color'),
        h('input', {
          type: 'color',
          value: hex.toLowerCase(),
          onChange: (event) => useHex(/** @type {HTMLInputElement} */ (event.currentTarget).value),
        }),
      ),
      h(
        'label',
        { class: 'field' },
        h('span', null, 'RGB brightness'),
        h('input', {
          type: 'range',
          min: 0,
          max: 255,
          value: Math.round(hsv.value * 255),
          onInput: (event) =>
            applyHsv(
              targets,
              {
                hue: hsv.hue,
                saturation: hsv.saturation,
                value: Number(/** @type {HTMLInputElement} */ (event.currentTarget).value) / 255,
              },
              'brightness',
            ),
        }),
      ),
      h(
        'div',
        { class: 'swatches' },
        presets.map((preset, index) =>
          h('button', {
            key: `p${index}`,
            type: 'button',
            class: 'swatch',
            style: { background: preset },
            'aria-label': `Preset ${index + 1} · ${preset}`,
            onClick: () => useHex(preset),
          }),
        ),
        [0, 1].map((index) =>
          recent[index]
            ? h('button', {
                key: `r${index}`,
                type: 'button',
                class: 'swatch recent',
                style: { background: recent[index] },
                'aria-label': `Recent color ${index + 1} · ${recent[index]}`,
                onClick: () => useHex(recent[index]),
              })
            : h('span', {
                key: `r${index}`,
                class: 'swatch empty',
                title: 'No recent color yet',
                'aria-label': 'No recent color yet',
                role: 'img',
              }),
        ),
      ),
    ),
  );
}
