// The whole catalog from the data set: every fixture converted (or left out with its reason),
// redirects turned into aliases of the models they point to, models split into shard files, every
// personality made into a show profile exactly as the interface makes it and checked, and the
// beam-angle table.
import { catalogProfile } from '../../web/model/catalog_profiles.js';
import { shardName } from './catalog_ids.mjs';
import { ConversionError } from './conversion_error.mjs';
import { convertFixture } from './convert_fixture.mjs';

/** About this many bytes of JSON a shard, so that opening one model loads one small file. */
export const SHARD_BYTES = 200 * 1024;

/**
 * @typedef {{ revision: string, definitions: number, redirects: number, converted: number, modes: number,
 *   profilesChecked: number, shards: number, beamAngles: number, aliases: number,
 *   leftOut: { key: string, reason: string }[], leftOutModes: { key: string, mode: string, reason: string }[],
 *   refusedBeams: { row: string, degrees: unknown }[], unmatchedRedirects: { key: string, reason: string }[] }} CatalogReport
 * @typedef {{ index: { version: string, fixtures: object[] }, shards: Map<string, Record<string, object>>,
 *   beamAngles: { version: string, angles: Record<string, unknown> }, license: string, report: CatalogReport }} Catalog
 */

/** The other names each fixture is known by, from the redirects that point to it. */
function redirectAliases(data) {
  const aliases = new Map();
  for (const redirect of data.redirects) {
    const brand = data.manufacturers[redirect.manufacturerKey]?.name ?? redirect.manufacturerKey;
    // A model sold under another brand is searched for by that brand too.
    const alias = redirect.reason === 'SameAsDifferentBrand' ? `${brand} ${redirect.name}` : redirect.name;
    if (!aliases.has(redirect.redirectTo)) aliases.set(redirect.redirectTo, []);
    aliases.get(redirect.redirectTo).push({ alias, from: redirect.key });
  }
  return aliases;
}

/**
 * @param {import('./read_data_set.mjs').DataSet} data
 * @returns {Catalog}
 */
export function assembleCatalog(data) {
  const version = data.revision;
  /** @type {CatalogReport} */
  const report = {
    revision: version,
    definitions: data.fixtures.length + data.unreadable.length,
    redirects: data.redirects.length,
    converted: 0,
    modes: 0,
    profilesChecked: 0,
    shards: 0,
    beamAngles: 0,
    aliases: 0,
    leftOut: [...data.unreadable],
    leftOutModes: [],
    refusedBeams: [],
    unmatchedRedirects: [],
  };
  const aliasesOf = redirectAliases(data);
  const converted = [];
  const angles = {};
  for (const file of data.fixtures) {
    const manufacturer = data.manufacturers[file.manufacturerKey]?.name;
    if (!manufacturer) {
      report.leftOut.push({
        key: file.key,
        reason: `the manufacturer "${file.manufacturerKey}" is not in manufacturers.json`,
      });
      continue;
    }
    const aliases = (aliasesOf.get(file.key) ?? [])
      .map((entry) => entry.alias)
      .filter(
        (alias, i, all) =>
          alias.toLowerCase() !== file.definition.name.toLowerCase() && all.indexOf(alias) === i,
      );
    let fixture;
    try {
      fixture = convertFixture(file, manufacturer, aliases);
    } catch (error) {
      if (!(error instanceof ConversionError)) throw error;
      report.leftOut.push({ key: file.key, reason: error.message });
      continue;
    }
    converted.push(fixture);
    report.leftOutModes.push(...fixture.leftOutModes.map((left) => ({ key: file.key, ...left })));
    for (const [row, value] of fixture.beams.rows) angles[row] = value;
    report.refusedBeams.push(...fixture.beams.refused);
    report.aliases += fixture.entry.aliases?.length ?? 0;
  }
  const convertedKeys = new Set(converted.map((fixture) => fixture.entry.key));
  for (const [target, entries] of aliasesOf) {
    if (convertedKeys.has(target)) continue;
    for (const { from } of entries)
      report.unmatchedRedirects.push({
        key: from,
        reason: `points to ${target}, which is not in the catalog`,
      });
  }

  // Shards in key order, each filled up to about SHARD_BYTES.
  const shards = new Map();
  let current = null;
  let currentBytes = 0;
  for (const fixture of converted) {
    const bytes = JSON.stringify(fixture.part).length;
    if (!current || currentBytes + bytes > SHARD_BYTES) {
      current = shardName(version, shards.size + 1);
      shards.set(current, {});
      currentBytes = 0;
    }
    fixture.entry.part = current;
    shards.get(current)[fixture.entry.key] = fixture.part;
    currentBytes += bytes;
  }

  // Each personality made into a profile the way the interface makes it, and checked.
  const ids = new Set();
  for (const { entry, part } of converted) {
    entry.modes.forEach((mode, i) => {
      if (ids.has(mode.id)) throw new Error(`two personalities share the id ${mode.id}`);
      ids.add(mode.id);
      catalogProfile(entry, part, i);
      report.profilesChecked += 1;
    });
    report.modes += entry.modes.length;
  }
  report.converted = converted.length;
  report.shards = shards.size;
  report.beamAngles = Object.keys(angles).length;
  return {
    index: { version, fixtures: converted.map((fixture) => fixture.entry) },
    shards,
    beamAngles: { version, angles },
    license: licenseText(version, data.license),
    report,
  };
}

/** The licence shipped beside the catalog, headed by what it covers. */
function licenseText(version, license) {
  return `The fixture catalog of Pellora Lighting Booth is built from the Open Fixture Library
(https://open-fixture-library.org), revision ${version}, which is published under this licence:

${license.trimEnd()}
`;
}
