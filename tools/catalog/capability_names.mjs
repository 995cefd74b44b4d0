// The name a capability shows as a channel option ("Strobe slow–fast", "Gobo 3", "Closed"), made
// from its type and properties; a comment the data set gives is kept after it.
import { wheelOf } from './capability_roles.mjs';

export const OPTION_NAME_LENGTH = 48;

/** Text longer than the limit is cut with an ellipsis. */
export function fitText(text, limit = OPTION_NAME_LENGTH) {
  const tidy = text.replace(/\s+/g, ' ').trim();
  return tidy.length <= limit ? tidy : `${tidy.slice(0, limit - 1).trimEnd()}…`;
}

/** A property's value, or its start and end: "fast", "1Hz–20Hz". */
function valueText(capability, property) {
  if (capability[property] !== undefined) return String(capability[property]);
  const start = capability[`${property}Start`];
  const end = capability[`${property}End`];
  if (start === undefined) return '';
  return JSON.stringify(start) === JSON.stringify(end) ? String(start) : `${start}–${end}`;
}

/** Words joined with single spaces, empty parts left out. */
const words = (...parts) => parts.filter((part) => part !== '' && part !== undefined).join(' ');

const SHUTTER_EFFECTS = {
  Open: 'Open',
  Closed: 'Closed',
  Strobe: 'Strobe',
  Pulse: 'Pulse strobe',
  RampUp: 'Ramp up strobe',
  RampDown: 'Ramp down strobe',
  RampUpDown: 'Ramp up/down strobe',
  Lightning: 'Lightning strobe',
  Spikes: 'Spikes strobe',
  Burst: 'Burst strobe',
};

/** "CamelCase" as words: "EffectDuration" → "Effect duration". */
function typeWords(type) {
  const text = type.replace(/([a-z])([A-Z])/g, '$1 $2').toLowerCase();
  return text.charAt(0).toUpperCase() + text.slice(1);
}

/** A wheel slot by its 1-based number: its own name, else its kind and its place among that kind. */
function slotName(wheel, number) {
  if (!wheel) return `Slot ${number}`;
  const slots = wheel.slots;
  const index = (((Math.round(number) - 1) % slots.length) + slots.length) % slots.length;
  const slot = slots[index];
  if (slot.name) return slot.name;
  if (slot.type === 'Open' || slot.type === 'Closed') return slot.type;
  const ordinal = slots.slice(0, index + 1).filter((other) => other.type === slot.type).length;
  if (slot.type === 'AnimationGoboStart' || slot.type === 'AnimationGoboEnd')
    return `Animation gobo ${ordinal}`;
  return `${slot.type} ${ordinal}`;
}

function slotText(capability, wheel) {
  if (capability.slotNumber !== undefined) {
    const n = capability.slotNumber;
    return Number.isInteger(n)
      ? slotName(wheel, n)
      : `${slotName(wheel, Math.floor(n))} / ${slotName(wheel, Math.ceil(n))}`;
  }
  if (capability.slotNumberStart !== undefined) {
    return `${slotName(wheel, Math.ceil(capability.slotNumberStart))} – ${slotName(wheel, Math.floor(capability.slotNumberEnd))}`;
  }
  return '';
}

const sound = (capability) => (capability.soundControlled ? '(sound)' : '');
/** "(sound)" after a name that does not say so already. */
const soundAfter = (capability, name) => (/sound|music|audio/i.test(name ?? '') ? '' : sound(capability));

const PRESET_NAMES = { ColorJump: 'Color jump', ColorFade: 'Color fade' };

// Types whose data-set comment is the best name they have: the comment replaces the type's words.
const NAMED_BY_COMMENT = new Set(['NoFunction', 'Maintenance', 'Generic', 'ColorPreset']);

/**
 * @param {any} c the capability
 * @param {{ name: string, key: string }} channel
 * @param {Record<string, any>} wheels
 * @returns {string}
 */
function typeName(c, channel, wheels) {
  const v = (property) => valueText(c, property);
  const slot = () => slotText(c, wheelOf(c, channel, wheels).wheel);
  switch (c.type) {
    case 'NoFunction':
      return 'No function';
    case 'ShutterStrobe': {
      const effect = SHUTTER_EFFECTS[c.shutterEffect];
      return words(
        c.randomTiming ? `Random ${effect.toLowerCase()}` : effect,
        v('speed'),
        v('duration'),
        sound(c),
      );
    }
    case 'StrobeSpeed':
      return words('Strobe speed', v('speed'));
    case 'StrobeDuration':
      return words('Strobe duration', v('duration'));
    case 'Intensity':
      return words('Intensity', v('brightness'));
    case 'ColorIntensity':
      return words(c.color, v('brightness'));
    case 'ColorTemperature':
      return words('Color temperature', v('colorTemperature'));
    case 'ColorPreset':
      return v('colorTemperature') ? words('Color', v('colorTemperature')) : 'Color preset';
    case 'Pan':
    case 'Tilt':
      return words(c.type, v('angle'));
    case 'PanContinuous':
      return words('Pan continuous', v('speed'));
    case 'TiltContinuous':
      return words('Tilt continuous', v('speed'));
    case 'PanTiltSpeed':
      return v('speed') ? words('Pan/tilt speed', v('speed')) : words('Pan/tilt duration', v('duration'));
    case 'WheelSlot':
      return slot() || 'Wheel slot';
    case 'WheelShake':
      return words(
        c.isShaking === 'slot' ? 'Slot shake' : 'Wheel shake',
        slot(),
        v('shakeSpeed'),
        v('shakeAngle'),
      );
    case 'WheelSlotRotation':
      return words(slot(), 'Rotation', v('speed'), v('angle'));
    case 'WheelRotation':
      return words('Wheel rotation', v('speed'), v('angle'));
    case 'Effect': {
      const name = c.effectName ?? PRESET_NAMES[c.effectPreset] ?? '';
      return words(name, v('speed'), v('duration'), v('parameter'), soundAfter(c, name));
    }
    case 'IrisEffect':
    case 'FrostEffect':
      return words(c.effectName, v('speed'));
    case 'BladeInsertion':
      return words('Blade', String(c.blade), v('insertion'));
    case 'BladeRotation':
      return words('Blade', String(c.blade), 'rotation', v('angle'));
    case 'Fog':
      return words(c.fogType ?? 'Fog', v('fogOutput'));
    case 'FogType':
      return c.fogType;
    case 'Maintenance':
      return words('Maintenance', v('parameter'), v('hold'));
    case 'Generic':
      return 'Generic';
    default: {
      // The remaining types name one quantity each (Zoom angle, Focus distance, Iris open percent…).
      const properties = Object.keys(c)
        .filter(
          (key) =>
            !['type', 'dmxRange', 'comment', 'helpWanted', 'menuClick', 'switchChannels'].includes(key),
        )
        .map((key) => key.replace(/(Start|End)$/, ''));
      return words(typeWords(c.type), ...[...new Set(properties)].map(v));
    }
  }
}

/**
 * @param {any} capability
 * @param {{ name: string, key: string }} channel
 * @param {Record<string, any>} wheels
 */
export function capabilityName(capability, channel, wheels) {
  const comment = typeof capability.comment === 'string' ? capability.comment.trim() : '';
  if (!comment) return fitText(typeName(capability, channel, wheels));
  if (capability.type === 'Maintenance')
    return fitText(words(comment, valueText(capability, 'parameter'), valueText(capability, 'hold')));
  if (NAMED_BY_COMMENT.has(capability.type)) return fitText(comment);
  return fitText(`${typeName(capability, channel, wheels)} (${comment})`);
}
