// One mode of a fixture definition as the console's channel list: each DMX position becomes a
// channel, fine aliases become the `fine` slots of the channel they refine, and switching aliases
// become a channel with a `switch` whose variants follow the master channel's capabilities.
import { convertChannel, CHANNEL_NAME_LENGTH } from './channel_conversion.mjs';
import { fitText } from './capability_names.mjs';
import { rescaleRanges, valueBytes } from './dmx_values.mjs';
import { ConversionError } from './conversion_error.mjs';
import { expandInsertBlock } from './matrix.mjs';

export const MAX_CHANNELS = 512;
const MAX_FINE = 3;

/** @param {string} coarseRole */
const fineRole = (coarseRole) =>
  coarseRole === 'pan' ? 'pan-fine' : coarseRole === 'tilt' ? 'tilt-fine' : 'other';

/**
 * What each DMX position of the mode names.
 * @param {any} mode
 * @param {import('./fixture_channels.mjs').FixtureChannels} lookup
 */
function classifyPositions(mode, lookup) {
  const keys = mode.channels.flatMap((item) =>
    item !== null && typeof item === 'object'
      ? expandInsertBlock(item, lookup.pixels, lookup.groups)
      : [item],
  );
  if (keys.length > MAX_CHANNELS)
    throw new ConversionError(`mode "${mode.name}" has ${keys.length} channels, more than ${MAX_CHANNELS}`);
  return keys.map((key) => {
    if (key === null) return { kind: 'none' };
    if (lookup.channels.has(key)) return { kind: 'channel', key };
    if (lookup.fine.has(key)) return { kind: 'fine', key, ...lookup.fine.get(key) };
    if (lookup.switches.has(key)) return { kind: 'switch', key, ...lookup.switches.get(key) };
    throw new ConversionError(`mode "${mode.name}" names the unknown channel "${key}"`);
  });
}

/**
 * @param {any} mode
 * @param {import('./fixture_channels.mjs').FixtureChannels} lookup
 * @param {Record<string, any>} wheels
 * @returns {object[]} the console channels, position by position
 */
export function modeChannels(mode, lookup, wheels) {
  const positions = classifyPositions(mode, lookup);
  /** @type {Map<string, number>} */
  const at = new Map();
  positions.forEach((position, i) => {
    if (position.kind === 'none') return;
    if (at.has(position.key)) throw new ConversionError(`mode "${mode.name}" uses "${position.key}" twice`);
    at.set(position.key, i);
  });
  const claimed = new Set();
  /** @type {number[][]} the fine slots of each position */
  const fineSlots = positions.map(() => []);

  // Plain channels first: their own fine aliases, in order, while each next one is in the mode.
  positions.forEach((position, i) => {
    if (position.kind !== 'channel') return;
    const aliases = lookup.channels.get(position.key).definition.fineChannelAliases ?? [];
    for (const alias of aliases.slice(0, MAX_FINE)) {
      const slot = at.get(alias);
      if (slot === undefined || positions[slot].kind !== 'fine') break;
      fineSlots[i].push(slot);
      claimed.add(slot);
    }
  });
  // A switching channel is refined by the position that carries the next lower byte of whichever
  // channel it switches to: a switching alias over the targets' fine aliases, or one fine alias that
  // no plain channel claimed.
  positions.forEach((position, i) => {
    if (position.kind !== 'switch' || claimed.has(i)) return;
    for (let level = 1; level <= MAX_FINE; level++) {
      const wanted = position.targets.map(
        ({ target }) => lookup.channels.get(target)?.definition.fineChannelAliases?.[level - 1],
      );
      if (wanted.every((alias) => alias === undefined)) break;
      const slot = positions.findIndex(
        (other, j) =>
          !claimed.has(j) &&
          j !== i &&
          ((other.kind === 'switch' &&
            other.master === position.master &&
            other.targets.length === wanted.length &&
            other.targets.every(({ target }, k) => wanted[k] === undefined || wanted[k] === target)) ||
            (other.kind === 'fine' && wanted.includes(other.key))),
      );
      if (slot < 0) break;
      fineSlots[i].push(slot);
      claimed.add(slot);
    }
  });

  /** @type {object[]} */
  const channels = new Array(positions.length);
  const coarseRoles = new Map();
  positions.forEach((position, i) => {
    if (position.kind === 'channel') {
      const source = lookup.channels.get(position.key);
      const { channel, defaultBytes } = convertChannel(source, 1 + fineSlots[i].length, wheels);
      channels[i] = fineSlots[i].length ? { ...channel, fine: fineSlots[i] } : channel;
      fillFineSlots(channels, fineSlots[i], positions, channel, defaultBytes);
      coarseRoles.set(position.key, channel.role);
    }
  });
  positions.forEach((position, i) => {
    if (position.kind !== 'switch' || claimed.has(i)) return;
    const masterSlot = at.get(position.master);
    if (masterSlot === undefined || positions[masterSlot].kind !== 'channel') {
      throw new ConversionError(
        `mode "${mode.name}": the switching channel "${position.key}" has no master channel "${position.master}" in the mode`,
      );
    }
    const { channel, defaultBytes } = switchingChannel(
      position,
      masterSlot,
      1 + fineSlots[masterSlot].length,
      1 + fineSlots[i].length,
      lookup,
      wheels,
    );
    channels[i] = fineSlots[i].length ? { ...channel, fine: fineSlots[i] } : channel;
    fillFineSlots(channels, fineSlots[i], positions, channel, defaultBytes);
  });
  positions.forEach((position, i) => {
    if (channels[i]) return;
    if (position.kind === 'none') {
      channels[i] = { name: 'Unused', role: 'unused', default: 0, snap: false };
    } else if (position.kind === 'fine') {
      // A fine alias whose coarse channel is not in this mode stands alone as one byte.
      const coarse = lookup.channels.get(position.coarse);
      const role = coarseRoles.get(position.coarse) ?? convertChannel(coarse, 1, wheels).channel.role;
      channels[i] = {
        name: fitText(position.key, CHANNEL_NAME_LENGTH),
        role: fineRole(role),
        default: 0,
        snap: false,
      };
    }
  });
  return channels;
}

/** The fine slots' own channels: named as in the mode, carrying the lower bytes of the default. */
function fillFineSlots(channels, slots, positions, coarse, defaultBytes) {
  slots.forEach((slot, k) => {
    channels[slot] = {
      name: fitText(positions[slot].key, CHANNEL_NAME_LENGTH),
      role: fineRole(coarse.role),
      default: defaultBytes[k + 1] ?? 0,
      snap: coarse.snap,
    };
  });
}

/**
 * A switching alias: role "unused" at rest, and one variant per run of master values that selects
 * the same target channel.
 * @returns {import('./channel_conversion.mjs').ConvertedChannel & { channel: { switch: object } }}
 */
function switchingChannel(position, masterSlot, masterBytes, bytes, lookup, wheels) {
  const master = lookup.channels.get(position.master);
  const ranges = rescaleRanges(position.targets, master.bytes, masterBytes);
  const variants = [];
  for (const { min, max, target } of ranges) {
    const last = variants.at(-1);
    if (last && last.target === target && last.max + 1 === min) last.max = max;
    else variants.push({ min, max, target });
  }
  if (variants.length === 0)
    throw new ConversionError(`the switching channel "${position.key}" has no master values`);
  const converted = new Map();
  const convertTarget = (target) => {
    if (!converted.has(target)) {
      const source = lookup.channels.get(target);
      if (source) {
        converted.set(target, convertChannel(source, bytes, wheels, source.name));
      } else {
        // The target is a fine alias of another channel: a plain byte in that channel's role.
        const fine = lookup.fine.get(target);
        if (!fine)
          throw new ConversionError(
            `the switching channel "${position.key}" names the unknown channel "${target}"`,
          );
        const coarseRole = convertChannel(lookup.channels.get(fine.coarse), 1, wheels).channel.role;
        const channel = {
          name: fitText(target, CHANNEL_NAME_LENGTH),
          role: fineRole(coarseRole),
          default: 0,
          snap: false,
        };
        converted.set(target, { channel, defaultBytes: valueBytes(0, bytes) });
      }
    }
    return converted.get(target);
  };
  // At rest the channel means what the master's resting value selects.
  const restingMaster = convertChannel(master, masterBytes, wheels).defaultBytes.reduce(
    (value, byte) => value * 256 + byte,
    0,
  );
  const resting =
    variants.find((variant) => variant.min <= restingMaster && restingMaster <= variant.max) ?? variants[0];
  const rest = convertTarget(resting.target);
  const channel = {
    name: fitText(position.key, CHANNEL_NAME_LENGTH),
    role: 'unused',
    default: rest.defaultBytes[0],
    snap: rest.channel.snap,
    switch: {
      master: masterSlot,
      variants: variants.map(({ min, max, target }) => ({
        min,
        max,
        channel: convertTarget(target).channel,
      })),
    },
  };
  return { channel, defaultBytes: rest.defaultBytes };
}
