// Names that must come out the same on every rebuild of the same data: a personality's profile id
// and the shard files' names.
import { createHash } from 'node:crypto';

/**
 * "ofl-" + 24 hexadecimal digits of a digest of the fixture key and the mode's name, so that a mode
 * keeps its id when the data set reorders modes or adds others.
 * @param {string} key
 * @param {string} modeName
 */
export function modeId(key, modeName) {
  return `ofl-${createHash('sha256').update(`${key}\n${modeName}`).digest('hex').slice(0, 24)}`;
}

/**
 * @param {string} version the data set's revision
 * @param {number} number from 1
 */
export function shardName(version, number) {
  return `ofl-${version.slice(0, 8)}-${number}`;
}
