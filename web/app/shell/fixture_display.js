// A fixture's display colour and brightness from its 8-bit channel values, the master and the
// blackout flag; meters here and lamps on the map share it.
import { profileChannels, resolveChannel } from '../../model/channel_values.js';

/** @typedef {import('../../types.js').Profile} Profile */

const COLOR_ROLES = new Set(['red', 'green', 'blue', 'white', 'amber', 'lime', 'uv']);
const MIX_ROLES = ['red', 'green', 'blue', 'white', 'amber', 'lime', 'intensity'];
const clampByte = (value) => Math.max(0, Math.min(255, Math.round(value)));

/**
 * @param {Profile} profile
 * @param {ArrayLike<number>} levels
 * @param {number} master 0–100
 * @param {boolean} blackout
 */
export function fixtureDisplay(profile, levels, master, blackout) {
  /** @type {Record<string, number>} */
  const found = {};
  let hasColor = false;
  const channels = profileChannels(profile);
  for (let index = 0; index < channels.length; index += 1) {
    const channel = resolveChannel(profile, index, levels) ?? channels[index];
    const role = channel?.role;
    if (COLOR_ROLES.has(role)) hasColor = true;
    if (!MIX_ROLES.includes(role) || Object.hasOwn(found, role)) continue;
    const raw = Number(levels[index] ?? 0);
    found[role] = channel.inverted ? 255 - raw : raw;
  }
  const value = (role) => found[role] ?? 0;
  const red = clampByte(value('red') + value('white') + value('amber') + value('lime') * 0.5);
  const green = clampByte(value('green') + value('white') + value('amber') * 0.55 + value('lime'));
  const blue = clampByte(value('blue') + value('white') + value('amber') * 0.08 + value('lime') * 0.22);
  const base = Object.hasOwn(found, 'intensity')
    ? found.intensity
    : hasColor
      ? Math.max(red, green, blue)
      : 0;
  const level = blackout ? 0 : (base * master) / 100;
  const color = hasColor && (red > 0 || green > 0 || blue > 0) ? `rgb(${red},${green},${blue})` : '#F4D8A7';
  return { color, brightness: Math.round((level / 255) * 100) };
}
