// Loading the catalog files once per page. The caller passes how a file is read (a JSON request
// relative to the page); the index, the beam-angle table and each shard are read once and kept,
// requests made while a read runs share it, and a failed read is forgotten so the next request tries
// again. Every failure reads "The fixture catalog could not be loaded.".
import { member } from './json.js';
import { catalogFromIndex } from './catalog_index.js';
import { CATALOG_UNAVAILABLE } from './catalog_profiles.js';

/**
 * @param {(path: string) => Promise<unknown>} readJson resolves with the parsed file; rejects on any
 *   failure, a response other than 2xx included
 */
export function createCatalogLoader(readJson) {
  /** @type {Map<string, Promise<any>>} */
  const kept = new Map();

  /** @param {string} path @param {(value: unknown) => any} shape */
  function once(path, shape) {
    let pending = kept.get(path);
    if (!pending) {
      pending = Promise.resolve()
        .then(() => readJson(path))
        .then(shape)
        .catch(() => {
          kept.delete(path);
          throw new Error(CATALOG_UNAVAILABLE);
        });
      kept.set(path, pending);
    }
    return pending;
  }

  return {
    /** The models to offer (`catalogFromIndex`). */
    index: () => once('catalog/index.json', catalogFromIndex),
    /** The beam-angle table's `angles`. */
    beamAngles: () =>
      once('catalog/beam-angles.json', (file) => {
        const angles = member(file, 'angles');
        if (angles === null || typeof angles !== 'object') throw new Error(CATALOG_UNAVAILABLE);
        return angles;
      }),
    /**
     * The shard value of one model.
     * @param {import('./catalog_profiles.js').CatalogEntry} entry
     */
    part: async (entry) => {
      const shard = await once(`catalog/${entry.part}.json`, (file) => file);
      const part = member(shard, entry.key);
      if (part === undefined) throw new Error(CATALOG_UNAVAILABLE);
      return part;
    },
  };
}
