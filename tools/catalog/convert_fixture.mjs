// One fixture definition as a catalog model: its index entry, its value in a shard file (the pool of
// distinct channels and each mode's positions in it) and its beam-angle rows. Modes that cannot be
// converted are left out with their reason; a fixture with none left is left out whole.
import { validateProfile } from '../../web/model/profiles.js';
import { profileType } from './capability_roles.mjs';
import { beamAngleRows } from './beam_angles.mjs';
import { modeId } from './catalog_ids.mjs';
import { fixtureChannels } from './fixture_channels.mjs';
import { ConversionError } from './conversion_error.mjs';
import { modeChannels } from './mode_channels.mjs';

/**
 * @typedef {{ entry: import('../../web/model/catalog_profiles.js').CatalogEntry,
 *   part: import('../../web/model/catalog_profiles.js').CatalogPart,
 *   beams: ReturnType<typeof beamAngleRows>, leftOutModes: { mode: string, reason: string }[] }} ConvertedFixture
 */

/** The mode's channels, or the reason it cannot be a profile. */
function convertMode(key, mode, lookup, wheels, base) {
  let channels;
  try {
    channels = modeChannels(mode, lookup, wheels);
  } catch (error) {
    if (error instanceof ConversionError) return { reason: error.message };
    throw error;
  }
  try {
    validateProfile({ ...base, id: modeId(key, mode.name), mode: mode.name, channels });
  } catch (error) {
    return { reason: `mode "${mode.name}" breaks a profile rule: ${error.message}` };
  }
  return { channels };
}

/**
 * @param {import('./read_data_set.mjs').FixtureFile} file
 * @param {string} manufacturer the manufacturer's display name
 * @param {string[]} aliases other names the model is known by
 * @returns {ConvertedFixture}
 */
export function convertFixture(file, manufacturer, aliases) {
  const { key, definition } = file;
  const lookup = fixtureChannels(definition);
  const wheels = definition.wheels ?? {};
  const base = {
    name: definition.name,
    manufacturer,
    type: profileType(definition.categories),
    source: { kind: 'ofl', key, revision: definition.meta?.lastModifyDate },
  };
  const modes = [];
  const leftOutModes = [];
  for (const mode of definition.modes) {
    const converted = convertMode(key, mode, lookup, wheels, base);
    if (converted.channels) modes.push({ mode, channels: converted.channels });
    else leftOutModes.push({ mode: mode.name, reason: converted.reason });
  }
  if (modes.length === 0) {
    const reasons = [...new Set(leftOutModes.map((left) => left.reason))];
    throw new ConversionError(reasons.length === 1 ? reasons[0] : `no mode converts (${reasons.join('; ')})`);
  }

  // Modes share one pool of distinct channels; positions inside a channel (fine, switch master)
  // count within the mode, so a pooled channel serves only modes where they mean the same.
  const pool = [];
  const poolIndex = new Map();
  const keys = modes.map(({ channels }) =>
    channels.map((channel) => {
      const text = JSON.stringify(channel);
      if (!poolIndex.has(text)) {
        poolIndex.set(text, pool.length);
        pool.push(channel);
      }
      return poolIndex.get(text);
    }),
  );

  const entry = {
    key,
    manufacturer,
    name: definition.name,
    type: base.type,
    revision: base.source.revision,
    modes: modes.map(({ mode, channels }) => {
      const modeEntry = { id: modeId(key, mode.name), mode: mode.name, slots: channels.length };
      if (mode.shortName && mode.shortName !== mode.name) modeEntry.short = mode.shortName;
      return modeEntry;
    }),
    part: '',
  };
  if (aliases.length) entry.aliases = aliases;
  return {
    entry,
    part: { channels: pool, keys },
    beams: beamAngleRows(
      key,
      definition,
      modes.map(({ mode }) => mode.name),
    ),
    leftOutModes,
  };
}
