// Carrying a fixture's levels from one profile to another: which channel of the old profile supplies
// each channel of the new one.
import { member, stringField, textField } from './json.js';
import { profileChannels } from './channel_values.js';
import { isGenericDimmer } from './generic_profiles.js';

/**
 * For each channel of `to`, the index of the `from` channel that supplies its value, or -1.
 * @param {unknown} from
 * @param {unknown} to
 * @param {boolean} uniqueRoles
 * @returns {number[]}
 */
export function mapProfileChannels(from, to, uniqueRoles) {
  const fromChannels = profileChannels(from);
  const toChannels = profileChannels(to);
  if (isGenericDimmer(from) && isGenericDimmer(to))
    return toChannels.map((_, k) => (k < fromChannels.length ? k : -1));
  // Name and role together pick the source; each source channel serves one target, first come first.
  /** @param {unknown} channel */
  const identity = (channel) => {
    const name = stringField(channel, 'name');
    const role = stringField(channel, 'role');
    return name === undefined || role === undefined ? undefined : `${name}\u0000${role}`;
  };
  /** @type {Map<string, number[]>} */
  const sources = new Map();
  fromChannels.forEach((channel, i) => {
    const key = identity(channel);
    if (key === undefined) return;
    const list = sources.get(key);
    if (list) list.push(i);
    else sources.set(key, [i]);
  });
  const mapping = toChannels.map((channel) => {
    const key = identity(channel);
    const list = key === undefined ? undefined : sources.get(key);
    return list && list.length > 0 ? /** @type {number} */ (list.shift()) : -1;
  });
  if (!uniqueRoles) return mapping;
  /** @type {Map<string, { count: number, index: number }>} */
  const fromRoles = new Map();
  fromChannels.forEach((channel, i) => {
    const role = textField(channel, 'role');
    const entry = fromRoles.get(role);
    if (entry) {
      entry.count += 1;
      entry.index = i;
    } else fromRoles.set(role, { count: 1, index: i });
  });
  /** @type {Map<string, number>} */
  const toRoleCounts = new Map();
  for (const channel of toChannels) {
    const role = textField(channel, 'role');
    toRoleCounts.set(role, (toRoleCounts.get(role) ?? 0) + 1);
  }
  return mapping.map((source, k) => {
    if (source !== -1) return source;
    const role = textField(toChannels[k], 'role');
    if (role === '' || role === 'other' || role === 'unused') return -1;
    const found = fromRoles.get(role);
    return found && found.count === 1 && toRoleCounts.get(role) === 1 ? found.index : -1;
  });
}

/**
 * A fixture's level array carried from `from` to `to`; entries without a source take the `to`
 * channel's default.
 * @param {unknown} from
 * @param {unknown} to
 * @param {any[]} values
 * @param {number[]} [mapping]
 */
export function remapFixtureValues(from, to, values, mapping) {
  const toChannels = profileChannels(to);
  const fromId = stringField(from, 'id');
  if (
    !mapping &&
    fromId !== undefined &&
    fromId === member(to, 'id') &&
    values.length === toChannels.length
  ) {
    return values.slice();
  }
  const used = mapping ?? mapProfileChannels(from, to, false);
  return toChannels.map((channel, k) => {
    const source = k < used.length ? used[k] : -1;
    if (source >= 0 && source < values.length) return values[source];
    const level = member(channel, 'default');
    return level === undefined ? 0 : level;
  });
}
