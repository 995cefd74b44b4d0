// Lookup tables over one show document, so that checks over scenes, levels and references stay
// linear in the size of the show. Lookups follow the rule that the first entry with an id wins.
import { arrayField, isObject, member, stringField, textField } from './json.js';
import { fineSlots, hasEditableTransition, profileChannels } from './channel_values.js';

/**
 * @typedef {{ profile: Record<string, any>, channelCount: number, fine: boolean[], relay: boolean[], editable: boolean[] }} ProfileFacts
 * @typedef {{ fixture: Record<string, any>, profile: ProfileFacts | undefined, name: string }} FixtureFacts
 * @typedef {{
 *   universes: Set<number>,
 *   profiles: Map<string, ProfileFacts>,
 *   fixtures: Map<string, FixtureFacts>,
 *   pixelControllers: Map<string, Record<string, any>>,
 *   scenes: Set<string>,
 * }} ShowIndex
 */

/**
 * @param {Record<string, any>} profile
 * @returns {ProfileFacts}
 */
export function profileFacts(profile) {
  const channels = profileChannels(profile);
  return {
    profile,
    channelCount: channels.length,
    fine: fineSlots(profile),
    relay: channels.map((channel) => textField(channel, 'role') === 'relay'),
    editable: channels.map(hasEditableTransition),
  };
}

/**
 * @param {unknown} show
 * @returns {ShowIndex}
 */
export function indexShow(show) {
  /** @type {ShowIndex} */
  const index = {
    universes: new Set(),
    profiles: new Map(),
    fixtures: new Map(),
    pixelControllers: new Map(),
    scenes: new Set(),
  };
  if (!isObject(show)) return index;
  for (const universe of arrayField(show, 'universes') ?? []) {
    const id = member(universe, 'id');
    if (typeof id === 'number') index.universes.add(id);
  }
  for (const profile of arrayField(show, 'profiles') ?? []) {
    const id = stringField(profile, 'id');
    if (id !== undefined && !index.profiles.has(id)) index.profiles.set(id, profileFacts(profile));
  }
  for (const fixture of arrayField(show, 'fixtures') ?? []) {
    const id = stringField(fixture, 'id');
    if (id === undefined || index.fixtures.has(id)) continue;
    const profileId = stringField(fixture, 'profileId');
    index.fixtures.set(id, {
      fixture,
      profile: profileId === undefined ? undefined : index.profiles.get(profileId),
      name: textField(fixture, 'name'),
    });
  }
  for (const controller of arrayField(show, 'pixelControllers') ?? []) {
    const id = stringField(controller, 'id');
    if (id !== undefined && !index.pixelControllers.has(id)) index.pixelControllers.set(id, controller);
  }
  for (const scene of arrayField(show, 'scenes') ?? []) {
    const id = stringField(scene, 'id');
    if (id !== undefined) index.scenes.add(id);
  }
  return index;
}
