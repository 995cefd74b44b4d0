// The groups the Library and the fixture chooser list: one a model (the show's saved profiles and
// the catalog entry of the same manufacturer and model), the configurable dimmer and relay packs,
// and the standard LED templates; with the line that describes each, and which of the show's
// profiles count as its own.
import { builtinProfiles } from './builtins.js';
import { foldText } from './catalog_search.js';
import {
  genericDimmerProfile,
  genericRelayProfile,
  isGenericDimmer,
  isGenericRelay,
} from './generic_profiles.js';
import { arrayField, deepEqual, member, textField } from './json.js';

/**
 * @typedef {{ id: string, mode: string, slots: number, short?: string, profile?: object }} Personality
 * @typedef {{ kind: 'model' | 'dimmer' | 'relay' | 'template', name: string, manufacturer: string, type: string,
 *   aliases: string[], entry: import('./catalog_profiles.js').CatalogEntry | null, profiles: object[],
 *   personalities: Personality[], generic: boolean, fromShow: boolean }} ProfileGroup
 */

const GENERIC = 'Generic';

/** The LED templates: the generic RGB profile and a plain four-colour wash. */
export function ledTemplates() {
  const rgb = builtinProfiles().find((profile) => profile.id === 'generic-rgb');
  const rgbw = {
    id: 'generic-rgbw-basic',
    name: 'LED Wash RGBW',
    mode: '4 ch',
    manufacturer: GENERIC,
    type: 'wash',
    channels: ['Red', 'Green', 'Blue', 'White'].map((name) => ({
      name,
      role: name.toLowerCase(),
      default: 0,
    })),
  };
  return [rgb, rgbw];
}

/** @param {object} profile @returns {Personality} */
function profilePersonality(profile) {
  return {
    id: textField(profile, 'id'),
    mode: textField(profile, 'mode'),
    slots: arrayField(profile, 'channels')?.length ?? 0,
    profile,
  };
}

/** @param {string} manufacturer @param {string} name */
const modelKey = (manufacturer, name) => `${foldText(manufacturer)}\n${foldText(name)}`;

/** @param {string} manufacturer */
const isGeneric = (manufacturer) => foldText(manufacturer) === 'generic';

/**
 * @param {'dimmer' | 'relay'} kind
 * @param {object[]} profiles the show's packs of this kind
 * @returns {ProfileGroup}
 */
function packGroup(kind, profiles) {
  const single = kind === 'dimmer' ? genericDimmerProfile(1) : genericRelayProfile(1);
  const all = profiles.some((profile) => textField(profile, 'id') === single.id)
    ? profiles
    : [...profiles, single];
  return {
    kind,
    name: single.name,
    manufacturer: GENERIC,
    type: single.type,
    aliases: [],
    entry: null,
    profiles,
    personalities: all.map(profilePersonality),
    generic: true,
    fromShow: false,
  };
}

/**
 * Every group, in listing order: the show's model groups in show order, then the catalog's in
 * catalog order, then the packs and the templates; groups of manufacturer "Generic" go last.
 * @param {object[]} showProfiles the show's `profiles`
 * @param {import('./catalog_profiles.js').CatalogEntry[]} catalog the entries `catalogFromIndex` gives, or []
 * @returns {ProfileGroup[]}
 */
export function profileGroups(showProfiles, catalog) {
  /** @type {Map<string, ProfileGroup>} */
  const models = new Map();
  const dimmers = [];
  const relays = [];
  for (const profile of showProfiles) {
    if (isGenericDimmer(profile)) {
      dimmers.push(profile);
      continue;
    }
    if (isGenericRelay(profile)) {
      relays.push(profile);
      continue;
    }
    const manufacturer = textField(profile, 'manufacturer');
    const name = textField(profile, 'name');
    const key = modelKey(manufacturer, name);
    if (!models.has(key)) {
      models.set(key, {
        kind: 'model',
        name,
        manufacturer,
        type: textField(profile, 'type'),
        aliases: [],
        entry: null,
        profiles: [],
        personalities: [],
        generic: isGeneric(manufacturer),
        fromShow: true,
      });
    }
    models.get(key).profiles.push(profile);
  }
  for (const entry of catalog) {
    const key = modelKey(entry.manufacturer, entry.name);
    const group = models.get(key);
    if (group && !group.entry) {
      group.entry = entry;
      group.type = entry.type;
      group.aliases = [...(entry.aliases ?? [])];
    } else if (!group) {
      models.set(key, {
        kind: 'model',
        name: entry.name,
        manufacturer: entry.manufacturer,
        type: entry.type,
        aliases: [...(entry.aliases ?? [])],
        entry,
        profiles: [],
        personalities: [],
        generic: isGeneric(entry.manufacturer),
        fromShow: false,
      });
    }
  }
  for (const group of models.values()) {
    // The catalog's personalities in its order, then saved profiles that are none of them.
    const catalogModes = (group.entry?.modes ?? []).map((mode) => ({ ...mode }));
    const ids = new Set(catalogModes.map((mode) => mode.id));
    group.personalities = [
      ...catalogModes,
      ...group.profiles.filter((profile) => !ids.has(textField(profile, 'id'))).map(profilePersonality),
    ];
  }
  const templates = ledTemplates().map((template) => ({
    kind: /** @type {'template'} */ ('template'),
    name: template.name,
    manufacturer: GENERIC,
    type: template.type,
    aliases: [],
    entry: null,
    profiles: [template],
    personalities: [profilePersonality(template)],
    generic: true,
    fromShow: false,
  }));
  const all = [...models.values(), packGroup('dimmer', dimmers), packGroup('relay', relays), ...templates];
  return [...all.filter((group) => !group.generic), ...all.filter((group) => group.generic)];
}

/**
 * "7 channels" when the mode is only its channel count ("7 ch"), else "8Bit · 7 channels".
 * @param {{ mode: string, slots: number }} personality
 */
export function personalityLabel({ mode, slots }) {
  const channels = `${slots} ${slots === 1 ? 'channel' : 'channels'}`;
  return mode === `${slots} ch` ? channels : `${mode} · ${channels}`;
}

/**
 * The line under a group's name.
 * @param {ProfileGroup} group
 * @param {Personality | null} [matched] the personality the search matched
 */
export function groupDescription(group, matched = null) {
  if (group.kind === 'dimmer' || group.kind === 'relay') return `Configurable · 1–512 ${group.kind} channels`;
  if (group.kind === 'template') {
    const channels = arrayField(group.profiles[0], 'channels') ?? [];
    return [String(channels.length), ...channels.map((channel) => textField(channel, 'name'))].join(' · ');
  }
  if (matched) return `Personality · ${personalityLabel(matched)}`;
  if (group.personalities.length === 1) return personalityLabel(group.personalities[0]);
  return `${group.personalities.length} DMX personalities`;
}

/**
 * The show's own profiles ("Show profiles") and the unused built-in generic profiles that are still
 * exactly their definition ("Older generic profiles"), each in show order.
 * @param {{ profiles?: object[], fixtures?: object[] }} show
 * @returns {{ own: object[], older: object[] }}
 */
export function showProfileLists(show) {
  const builtins = new Map(builtinProfiles().map((profile) => [profile.id, profile]));
  const used = new Set(
    (arrayField(show, 'fixtures') ?? []).map((fixture) => textField(fixture, 'profileId')),
  );
  const own = [];
  const older = [];
  for (const profile of arrayField(show, 'profiles') ?? []) {
    const id = textField(profile, 'id');
    const builtin = builtins.get(id);
    const isOwn =
      used.has(id) ||
      member(profile, 'source') !== undefined ||
      textField(profile, 'manufacturer') !== GENERIC ||
      isGenericDimmer(profile) ||
      isGenericRelay(profile) ||
      !builtin ||
      id === 'generic-rgb' ||
      !deepEqual(profile, builtin);
    (isOwn ? own : older).push(profile);
  }
  return { own, older };
}
