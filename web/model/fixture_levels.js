// The rule that turns a cue's levels into one fixture's level array, which the engine, the frames,
// the timelines and every preview read levels through.
import { arrayField, member, stringField } from './json.js';
import { profileChannels } from './channel_values.js';

/** @param {number} level */
const clampLevel = (level) => (level > 255 ? 255 : level > 0 ? level : 0);

/**
 * The fixture's level array in `values` when it has exactly one entry per profile channel, else the
 * profile's default levels. Every reader of a cue's levels goes through this rule; entries that are
 * not checked levels read as the nearest level in 0..255.
 * @param {unknown} show
 * @param {unknown} fixture
 * @param {unknown} values
 * @returns {number[]}
 */
export function fixtureLevels(show, fixture, values) {
  const profileId = stringField(fixture, 'profileId');
  const profile =
    profileId === undefined
      ? undefined
      : (arrayField(show, 'profiles') ?? []).find((candidate) => stringField(candidate, 'id') === profileId);
  const channels = profileChannels(profile);
  const id = stringField(fixture, 'id');
  const stored = id === undefined ? undefined : member(values, id);
  if (Array.isArray(stored) && stored.length === channels.length) {
    return stored.map((level) => (Number.isFinite(level) ? clampLevel(Math.round(level)) : 0));
  }
  // A default is a checked whole number; anything else is cut toward zero as a byte would be.
  return channels.map((channel) => {
    const level = member(channel, 'default');
    return Math.trunc(clampLevel(Number.isFinite(level) ? level : 0));
  });
}
