// The catalog's list of models as the interface offers it: the index file's entries with the
// built-in manufacturer entries in place of any of the same key, sorted by manufacturer, then model.
import { arrayField, isObject, member, textField } from './json.js';
import { isManufacturerKey, manufacturerEntries } from './catalog_manufacturer.js';
import { CATALOG_UNAVAILABLE } from './catalog_profiles.js';

const byManufacturer = new Intl.Collator('en', { sensitivity: 'accent' }).compare;
const byName = new Intl.Collator('en', { numeric: true }).compare;

/**
 * @param {import('./catalog_profiles.js').CatalogEntry} a
 * @param {import('./catalog_profiles.js').CatalogEntry} b
 */
export function compareCatalogEntries(a, b) {
  return byManufacturer(a.manufacturer, b.manufacturer) || byName(a.name, b.name);
}

/**
 * The models to offer from a loaded index file; throws the catalog's failure sentence when the file
 * is not an index.
 * @param {unknown} index the parsed `catalog/index.json`
 * @returns {{ version: string, fixtures: import('./catalog_profiles.js').CatalogEntry[] }}
 */
export function catalogFromIndex(index) {
  const fixtures = arrayField(index, 'fixtures');
  if (!fixtures || typeof member(index, 'version') !== 'string') throw new Error(CATALOG_UNAVAILABLE);
  const kept = fixtures.filter((entry) => isObject(entry) && !isManufacturerKey(textField(entry, 'key')));
  return {
    version: member(index, 'version'),
    fixtures: [...kept, ...manufacturerEntries()].sort(compareCatalogEntries),
  };
}
