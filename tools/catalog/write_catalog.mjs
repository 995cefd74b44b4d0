// Writes the catalog's files into their folder in one step: everything is written into a sibling
// folder first, which then takes the old folder's place, so a failed run leaves the last catalog.
import fs from 'node:fs';
import path from 'node:path';

export const INDEX_FILE = 'index.json';
export const BEAM_ANGLES_FILE = 'beam-angles.json';
export const LICENSE_FILE = 'license.txt';

/**
 * @param {import('./assemble_catalog.mjs').Catalog} catalog
 * @param {string} folder
 */
export function writeCatalog(catalog, folder) {
  const partial = `${folder}.partial`;
  fs.rmSync(partial, { recursive: true, force: true });
  fs.mkdirSync(partial, { recursive: true });
  const write = (name, text) => fs.writeFileSync(path.join(partial, name), text);
  write(INDEX_FILE, JSON.stringify(catalog.index));
  for (const [name, shard] of catalog.shards) write(`${name}.json`, JSON.stringify(shard));
  write(BEAM_ANGLES_FILE, JSON.stringify(catalog.beamAngles));
  write(LICENSE_FILE, catalog.license);
  fs.rmSync(folder, { recursive: true, force: true });
  fs.renameSync(partial, folder);
}
