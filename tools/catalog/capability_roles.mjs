// What a channel does, read from its capabilities: the console's channel role, whether it jumps or
// fades, whether it is an inverted dimmer, and the values it takes at rest and under blackout.

const COLOR_ROLES = {
  Red: 'red',
  Green: 'green',
  Blue: 'blue',
  White: 'white',
  'Warm White': 'white',
  'Cold White': 'white',
  Amber: 'amber',
  Lime: 'lime',
  UV: 'uv',
};

const TYPE_ROLES = {
  Intensity: 'intensity',
  Pan: 'pan',
  Tilt: 'tilt',
  ShutterStrobe: 'shutter',
  StrobeSpeed: 'speed',
  PanTiltSpeed: 'speed',
  EffectSpeed: 'speed',
  Speed: 'speed',
  ColorPreset: 'color-wheel',
  Zoom: 'zoom',
  BeamAngle: 'zoom',
  Focus: 'focus',
};

// Turning a whole wheel moves through its slots, so it counts as the wheel; turning the selected gobo,
// a prism or anything else is a speed when it is set as one, else an angle.
const WHEEL_TYPES = new Set(['WheelSlot', 'WheelShake', 'WheelRotation']);
const ROTATION_TYPES = new Set(['WheelSlotRotation', 'PrismRotation', 'Rotation']);

// Roles whose channels fade whatever their capabilities say; shutter, gobo and colour wheel always
// jump; "other" channels jump unless they are mostly a proportional control.
const FADING_ROLES = new Set([
  'intensity',
  'red',
  'green',
  'blue',
  'white',
  'amber',
  'lime',
  'uv',
  'pan',
  'tilt',
  'zoom',
  'focus',
  'speed',
]);
const JUMPING_ROLES = new Set(['shutter', 'gobo', 'color-wheel']);

/**
 * The wheel a wheel capability turns: its own `wheel`, else the one named like the channel.
 * @param {any} capability
 * @param {{ name: string, key: string }} channel
 * @param {Record<string, any>} wheels
 */
export function wheelOf(capability, channel, wheels) {
  const named = Array.isArray(capability.wheel) ? capability.wheel[0] : capability.wheel;
  for (const name of [named, channel.name, channel.key]) {
    if (typeof name === 'string' && wheels[name]) return { name, wheel: wheels[name] };
  }
  return { name: named ?? channel.name, wheel: undefined };
}

/** "color-wheel", "gobo" or "other", from the wheel's slots, else from its name. */
function wheelRole(capability, channel, wheels) {
  const { name, wheel } = wheelOf(capability, channel, wheels);
  if (wheel) {
    const types = new Set(wheel.slots.map((slot) => slot.type));
    if (types.has('Color')) return 'color-wheel';
    if (types.has('Gobo') || types.has('AnimationGoboStart')) return 'gobo';
    return 'other';
  }
  if (/colou?r/i.test(name)) return 'color-wheel';
  if (/gobo/i.test(name)) return 'gobo';
  return 'other';
}

/** The role of one capability, or null for "no function". */
export function capabilityRole(capability, channel, wheels) {
  if (capability.type === 'NoFunction') return null;
  if (capability.type === 'ColorIntensity') return COLOR_ROLES[capability.color] ?? 'other';
  if (WHEEL_TYPES.has(capability.type)) return wheelRole(capability, channel, wheels);
  if (ROTATION_TYPES.has(capability.type)) {
    return Object.keys(capability).some((property) => property.startsWith('speed')) ? 'speed' : 'other';
  }
  return TYPE_ROLES[capability.type] ?? 'other';
}

const width = (capability) => capability.dmxRange[1] - capability.dmxRange[0] + 1;

/**
 * The channel's role: the role that covers most of its range (the earlier one on a tie); a channel
 * with no function anywhere is "unused".
 * @param {{ name: string, key: string, capabilities: any[] }} channel
 * @param {Record<string, any>} wheels
 */
export function channelRole(channel, wheels) {
  const cover = new Map();
  for (const capability of channel.capabilities) {
    const role = capabilityRole(capability, channel, wheels);
    if (role) cover.set(role, (cover.get(role) ?? 0) + width(capability));
  }
  let best = 'unused';
  let bestCover = 0;
  for (const [role, covered] of cover) {
    if (covered > bestCover) [best, bestCover] = [role, covered];
  }
  return best;
}

/**
 * A capability that runs through values across its range (a start and an end that differ), rather
 * than one setting. Intensities without a stated brightness run from off to full; a lone generic
 * capability over the whole channel is a plain fader.
 * @param {any} capability
 * @param {boolean} alone
 */
export function isProportional(capability, alone) {
  for (const [property, start] of Object.entries(capability)) {
    if (!property.endsWith('Start')) continue;
    const end = capability[`${property.slice(0, -'Start'.length)}End`];
    if (end !== undefined && JSON.stringify(start) !== JSON.stringify(end)) return true;
  }
  if (
    (capability.type === 'Intensity' || capability.type === 'ColorIntensity') &&
    capability.brightness === undefined
  )
    return true;
  return alone && capability.type === 'Generic';
}

/**
 * @param {string} role
 * @param {any[]} capabilities
 */
export function channelSnaps(role, capabilities) {
  if (FADING_ROLES.has(role)) return false;
  if (JUMPING_ROLES.has(role)) return true;
  const total = capabilities.reduce((sum, capability) => sum + width(capability), 0);
  const proportional = capabilities
    .filter((capability) => isProportional(capability, capabilities.length === 1))
    .reduce((sum, capability) => sum + width(capability), 0);
  return proportional * 2 <= total;
}

const BRIGHTNESS_WORDS = { off: 0, dark: 1, bright: 100 };

/** A brightness as a number for comparing (percent, lumens or a keyword), or undefined. */
function brightnessLevel(value) {
  if (typeof value !== 'string') return undefined;
  if (value in BRIGHTNESS_WORDS) return BRIGHTNESS_WORDS[value];
  const number = Number.parseFloat(value);
  return Number.isFinite(number) ? number : undefined;
}

/** An intensity channel whose first dimming capability runs from bright down to dark. */
export function isInvertedDimmer(role, capabilities) {
  if (role !== 'intensity') return false;
  const dimming = capabilities.find((capability) => capability.type === 'Intensity');
  if (!dimming) return false;
  const start = brightnessLevel(dimming.brightnessStart);
  const end = brightnessLevel(dimming.brightnessEnd);
  return start !== undefined && end !== undefined && start > end;
}

/** The first capability that sets the shutter to the given effect ("Open", "Closed"). */
export function shutterCapability(capabilities, effect) {
  return capabilities.find(
    (capability) =>
      capability.type === 'ShutterStrobe' &&
      capability.shutterEffect === effect &&
      !capability.soundControlled,
  );
}

/** The console's profile type for the fixture's most important category. */
export function profileType(categories) {
  switch (categories?.[0]) {
    case 'Moving Head':
    case 'Scanner':
    case 'Barrel Scanner':
      return 'mover';
    case 'Dimmer':
      return 'dimmer';
    case 'Color Changer':
    case 'Blinder':
      return 'wash';
    case 'Pixel Bar':
      return 'bar';
    default:
      return 'other';
  }
}
