// One channel definition of the data set as a console channel at a given number of bytes: role,
// resting level, snap, inverted dimmer, blackout level and the named ranges of its capabilities.
import { isVariableOption } from '../../web/model/channel_values.js';
import { capabilityName, fitText } from './capability_names.mjs';
import {
  channelRole,
  channelSnaps,
  isInvertedDimmer,
  isProportional,
  shutterCapability,
} from './capability_roles.mjs';
import { dmxValue, maxValueOf, rescale, rescaleRanges, valueBytes } from './dmx_values.mjs';

export const CHANNEL_NAME_LENGTH = 48;

/**
 * A coarse byte whose full value (that byte followed by zero bytes) lies in [min, max], or undefined.
 * @param {number} min
 * @param {number} max
 * @param {number} bytes
 */
function coarseByteWithin(min, max, bytes) {
  const step = 256 ** (bytes - 1);
  const byte = Math.ceil(min / step);
  return byte * step <= max ? byte : undefined;
}

/**
 * @typedef {{ name: string, role: string, default: number, snap: boolean, inverted?: boolean,
 *   blackout?: number, ranges?: { name: string, min: number, max: number, kind?: string }[] }} ConsoleChannel
 * @typedef {{ channel: ConsoleChannel, defaultBytes: number[] }} ConvertedChannel
 */

/**
 * @param {import('./fixture_channels.mjs').ChannelDefinition} source
 * @param {number} bytes the channel's bytes in this mode (1 plus its fine slots)
 * @param {Record<string, any>} wheels
 * @param {string} [name] the name it goes by in the mode (a switching alias names its channel)
 * @returns {ConvertedChannel}
 */
export function convertChannel(source, bytes, wheels, name = source.name) {
  const role = channelRole(source, wheels);
  const capabilities = source.capabilities;
  const scaled = rescaleRanges(
    capabilities.map((capability) => ({
      capability,
      min: capability.dmxRange[0],
      max: capability.dmxRange[1],
    })),
    source.bytes,
    bytes,
  );

  let defaultValue = dmxValue(source.definition.defaultValue, source.bytes);
  if (defaultValue !== undefined) {
    defaultValue = Math.min(rescale(defaultValue, source.bytes, bytes), maxValueOf(bytes));
  } else if (role === 'shutter') {
    // A shutter with no stated resting value rests open, so that a patched light can be seen.
    const open = scaled.find((range) => range.capability === shutterCapability(capabilities, 'Open'));
    const byte = open && coarseByteWithin(open.min, open.max, bytes);
    defaultValue = byte === undefined ? 0 : byte * 256 ** (bytes - 1);
  } else {
    defaultValue = 0;
  }
  const defaultBytes = valueBytes(defaultValue, bytes);

  /** @type {ConsoleChannel} */
  const channel = {
    name: fitText(name, CHANNEL_NAME_LENGTH),
    role,
    default: defaultBytes[0],
    snap: channelSnaps(role, capabilities),
  };
  if (isInvertedDimmer(role, capabilities)) channel.inverted = true;
  if (role === 'shutter') {
    const closed = scaled.find((range) => range.capability === shutterCapability(capabilities, 'Closed'));
    const byte = closed && coarseByteWithin(closed.min, closed.max, bytes);
    if (byte !== undefined) channel.blackout = byte;
  }
  if (capabilities.length > 1) {
    channel.ranges = scaled.map(({ capability, min, max }) => {
      const option = { name: capabilityName(capability, source, wheels), min, max };
      const variable = max > min && isProportional(capability, false);
      // The console reads an option without a kind from its name; say the kind only where the name
      // would read otherwise.
      if (isVariableOption(option) !== variable) option.kind = variable ? 'variable' : 'state';
      return option;
    });
  }
  return { channel, defaultBytes };
}
