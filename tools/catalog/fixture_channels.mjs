// Everything a fixture definition can name in a mode's channel list: its channels (matrix template
// channels resolved for every pixel and pixel group, overridden by channels written out), the fine
// channel aliases that carry their lower bytes, and the switching channel aliases whose meaning a
// master channel's value selects.
import { ConversionError } from './conversion_error.mjs';
import { byteCountOf, normalisedCapabilities } from './dmx_values.mjs';
import { matrixGroups, matrixPixels } from './matrix.mjs';

/**
 * @typedef {{ key: string, name: string, definition: any, bytes: number, capabilities: any[] }} ChannelDefinition
 * @typedef {{ coarse: string, level: number }} FineAlias
 * @typedef {{ min: number, max: number, target: string }} SwitchTarget
 * @typedef {{ master: string, targets: SwitchTarget[] }} SwitchAlias
 * @typedef {{ channels: Map<string, ChannelDefinition>, fine: Map<string, FineAlias>,
 *   switches: Map<string, SwitchAlias>, pixels: import('./matrix.mjs').Pixel[], groups: Map<string, string[]> }} FixtureChannels
 */

/** A template channel written out for one pixel or group: every "$pixelKey" replaced. */
function resolveTemplate(template, pixelKey) {
  const quoted = JSON.stringify(pixelKey).slice(1, -1);
  return JSON.parse(JSON.stringify(template).replaceAll('$pixelKey', quoted));
}

/**
 * @param {any} fixture a fixture definition
 * @returns {FixtureChannels}
 */
export function fixtureChannels(fixture) {
  /** @type {Map<string, any>} */
  const definitions = new Map();
  const pixels = fixture.matrix ? matrixPixels(fixture.matrix) : [];
  const groups = fixture.matrix ? matrixGroups(fixture.matrix, pixels) : new Map();
  for (const [templateKey, template] of Object.entries(fixture.templateChannels ?? {})) {
    for (const pixelKey of [...pixels.map((pixel) => pixel.key), ...groups.keys()]) {
      definitions.set(templateKey.replaceAll('$pixelKey', pixelKey), resolveTemplate(template, pixelKey));
    }
  }
  for (const [key, definition] of Object.entries(fixture.availableChannels ?? {}))
    definitions.set(key, definition);

  /** @type {FixtureChannels} */
  const result = { channels: new Map(), fine: new Map(), switches: new Map(), pixels, groups };
  for (const [key, definition] of definitions) {
    const bytes = byteCountOf(definition);
    result.channels.set(key, {
      key,
      name: definition.name ?? key,
      definition,
      bytes,
      capabilities: normalisedCapabilities(definition, bytes),
    });
    (definition.fineChannelAliases ?? []).forEach((alias, i) =>
      result.fine.set(alias, { coarse: key, level: i + 1 }),
    );
  }
  for (const channel of result.channels.values()) {
    for (const capability of channel.capabilities) {
      for (const [alias, target] of Object.entries(capability.switchChannels ?? {})) {
        if (!result.switches.has(alias)) result.switches.set(alias, { master: channel.key, targets: [] });
        const entry = result.switches.get(alias);
        if (entry.master !== channel.key)
          throw new ConversionError(`switching channel ${alias} has two masters`);
        entry.targets.push({
          min: capability.dmxRange[0],
          max: capability.dmxRange[1],
          target: /** @type {string} */ (target),
        });
      }
    }
  }
  return result;
}
