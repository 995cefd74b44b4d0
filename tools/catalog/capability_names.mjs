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
  Open: 'Open', Closed: 'Closed', Strobe: 'Strobe', Pulse: 'Pulse strobe', RampUp: 'Ramp up strobe',
  RampDown: 'Ramp down strobe', RampUpDown: 'Ramp up/down strobe', Lightning: 'Lightning strobe',
  Spikes: 'Spikes strobe', Burst: 'Burst strobe',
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
  if (slot.type === 'AnimationGoboStart' || slot.type === 'AnimationGoboEnd') return `Animation gobo ${ordinal}`;
  return `${slot.type} ${ordinal}`;
}

function slotText(capability, wheel) {
  if (capability.slotNumber !== undefined) {
    const n = capability.slotNumber;
    return Number.isInteger(n) ? slotName(wheel, n) : `${slotName(wheel, Math.floor(n))} / ${slotName(wheel, Math.ceil(n))}`;
  }
  if (capability.slotNumberStart !== undefined) {
    return `${slotName(wheel, Math.ceil(capability.slotNumberStart))} – ${slotName(wheel, Math.floor(capability.slotNumberEnd))}`;
  }
  return '';
}

const sound = (capability) => (capability.soundControlled ? '(sound)' : '');
/** "(sound)" after a name that does not say so already. */
const soundAfter = (capability, name) => (/sound|music|audio/i.test(name ?? '') ? '' : sound(capability));

/**
 * @param {any} capability
 * @param {{ name: string, key: string }} channel
 * @param {Record<string, any>} wheels
 * @returns {{ text: string, fromComment: boolean }}
 */
function baseName(capability, channel, wheels) {
  const c = capability;
  const v = (property) => valueText(c, property);
  switch (c.type) {
    case 'NoFunction': return { text: 'No function', fromComment: false };
    case 'ShutterStrobe':
      return { text: words(c.randomTiming ? 'Random' : '', c.randomTiming ? SHUTTER_EFFECTS[c.shutterEffect].toLowerCase() : SHUTTER_EFFECTS[c.shutterEffect], v('speed'), v('duration'), sound(c)), fromComment: false };
    case 'StrobeSpeed': return { text: words('Strobe speed', v('speed')), fromComment: false };
    case 'StrobeDuration': return { text: words('Strobe duration', v('duration')), fromComment: false };
    case 'Intensity': return { text: words('Intensity', v('brightness')), fromComment: false };
    case 'ColorIntensity': return { text: words(c.color, v('brightness')), fromComment: false };
    case 'ColorTemperature': return { text: words('Color temperature', v('colorTemperature')), fromComment: false };
    case 'Pan': case 'Tilt': return { text: words(c.type, v('angle')), fromComment: false };
    case 'PanContinuous': return { text: words('Pan continuous', v('speed')), fromComment: false };
    case 'TiltContinuous': return { text: words('Tilt continuous', v('speed')), fromComment: false };
    case 'PanTiltSpeed': return { text: words('Pan/tilt', v('speed') ? 'speed' : 'duration', v('speed') || v('duration')), fromComment: false };
    case 'WheelSlot': return { text: slotText(c, wheelOf(c, channel, wheels).wheel) || 'Wheel slot', fromComment: false };
    case 'WheelShake':
      return { text: words(c.isShaking === 'slot' ? 'Slot shake' : 'Wheel shake', slotText(c, wheelOf(c, channel, wheels).wheel), v('shakeSpeed'), v('shakeAngle')), fromComment: false };
    case 'WheelSlotRotation':
      return { text: words(slotText(c, wheelOf(c, channel, wheels).wheel), 'Rotation', v('speed'), v('angle')), fromComment: false };
    case 'WheelRotation': return { text: words('Wheel rotation', v('speed'), v('angle')), fromComment: false };
    case 'Effect': {
      const name = c.effectName ?? (c.effectPreset === 'ColorJump' ? 'Color jump' : c.effectPreset === 'ColorFade' ? 'Color fade' : '');
      return { text: words(name, v('speed'), v('duration'), v('parameter'), soundAfter(c, name)), fromComment: false };
    }
    case 'IrisEffect': case 'FrostEffect': return { text: words(c.effectName, v('speed')), fromComment: false };
    case 'BladeInsertion': return { text: words('Blade', String(c.blade), v('insertion')), fromComment: false };
    case 'BladeRotation': return { text: words('Blade', String(c.blade), 'rotation', v('angle')), fromComment: false };
    case 'Fog': return { text: words(c.fogType ?? 'Fog', v('fogOutput')), fromComment: false };
    case 'FogType': return { text: c.fogType, fromComment: false };
    case 'Maintenance':
      if (c.comment) return { text: words(c.comment, v('parameter'), v('hold')), fromComment: true };
      return { text: words('Maintenance', v('parameter'), v('hold')), fromComment: false };
    case 'Generic': case 'ColorPreset':
      if (c.comment) return { text: c.comment, fromComment: true };
      if (c.type === 'ColorPreset') return { text: words('Color', v('colorTemperature')) || 'Color preset', fromComment: false };
      return { text: 'Generic', fromComment: false };
    default: {
      // The remaining types name one quantity each (Zoom angle, Focus distance, Iris open percent…).
      const properties = Object.keys(c).filter((key) => !['type', 'dmxRange', 'comment', 'helpWanted', 'menuClick', 'switchChannels'].includes(key))
        .map((key) => key.replace(/(Start|End)$/, ''));
      return { text: words(typeWords(c.type), ...[...new Set(properties)].map(v)), fromComment: false };
    }
  }
}

/**
 * @param {any} capability
 * @param {{ name: string, key: string }} channel
 * @param {Record<string, any>} wheels
 */
export function capabilityName(capability, channel, wheels) {
  const { text, fromComment } = baseName(capability, channel, wheels);
  const comment = typeof capability.comment === 'string' ? capability.comment.trim() : '';
  if (!comment || fromComment) return fitText(text);
  if (capability.type === 'NoFunction') return fitText(comment);
  return fitText(`${text} (${comment})`);
}
