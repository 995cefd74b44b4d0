// The show document as a whole: its validation in the one fixed order that the console also follows,
// the empty show, the small records without a home of their own (output routes, USB output, wall
// triggers, colour presets) and the show backup file.
import {
  arrayField,
  hasMember,
  isObject,
  isWholeIn,
  listField,
  member,
  numberField,
  textField,
  utf8Length,
} from './json.js';
import { mergeLiveOrder, matchesLiveOrder, sceneIds } from './live_order.js';
import { validateMap } from './map_validate.js';
import { validateFixtureLayout } from './fixture_layout.js';
import { validateFixtures } from './patch.js';
import { validateUniverses } from './universes.js';
import { validatePixelControllers } from './pixel_controllers.js';
import { validatePresets } from './pixel_effects.js';
import { validateProfile } from './profiles.js';
import { validateScene } from './scenes.js';
import { indexShow } from './show_index.js';
import {
  duplicateMessage,
  fail,
  isIpv4Host,
  isList,
  isRgbColor,
  isSerialPortPath,
  isTextField,
  isTriggerKey,
} from './value_rules.js';

export const defaultColorPresets = Object.freeze([
  '#FFFFFF',
  '#FF9C54',
  '#AD7CFF',
  '#4C89FF',
  '#5DDFBA',
  '#FF0000',
]);

export const triggerAccessModes = Object.freeze([
  { id: 'always', label: 'At all times' },
  { id: 'signed_in', label: 'Only while a user is signed in' },
  { id: 'unlocked', label: 'Only while the booth is unlocked' },
]);

/** @param {Record<string, any>} show */
function validateHeader(show) {
  if (!isObject(show) || member(show, 'version') !== 1 || !isTextField(show, 'name', 80)) {
    fail('This show file is invalid or unsupported.');
  }
}

/** @param {Record<string, any>} show */
function validateColorPresets(show) {
  if (!hasMember(show, 'colorPresets')) return;
  const presets = show.colorPresets;
  if (!isList(presets, 6, 6) || !presets.every(isRgbColor))
    fail('Choose six RGB colors for the color wheel presets.');
}

/** @param {Record<string, any>} show */
function validateSizes(show) {
  /** @param {string} key @param {number} max */
  const sized = (key, max, min = 0) => isList(member(show, key), max, min);
  if (
    !sized('universes', 32, 1) ||
    !sized('profiles', 100) ||
    !sized('fixtures', 512) ||
    !sized('scenes', 100) ||
    !sized('outputs', 32) ||
    !sized('triggers', 100)
  ) {
    fail('Invalid show size or missing show data.');
  }
}

/** @param {Record<string, any>} show */
function validateProfiles(show) {
  const profiles = listField(show, 'profiles');
  for (const profile of profiles) validateProfile(profile);
  const ids = new Set();
  for (const profile of profiles) {
    if (ids.has(profile.id)) fail(duplicateMessage('fixture profile'));
    ids.add(profile.id);
  }
}

/** @param {Record<string, any>} show */
function validateSanctuaryMap(show) {
  if (!hasMember(show, 'sanctuaryMap')) return;
  const fixtures = listField(show, 'fixtures');
  const fixtureIds = new Set(fixtures.map((fixture) => textField(fixture, 'id')));
  validateMap(show.sanctuaryMap, fixtureIds, listField(show, 'pixelControllers'), fixtures);
}

/** @param {Record<string, any>} show */
function validateScenes(show) {
  const index = indexShow(show);
  const scenes = listField(show, 'scenes');
  for (const scene of scenes) validateScene(show, scene, index);
  const ids = new Set();
  for (const scene of scenes) {
    if (ids.has(scene.id)) fail(duplicateMessage('scene ID'));
    ids.add(scene.id);
  }
}

/**
 * @param {Record<string, any>} show
 * @param {Set<unknown>} universes
 */
function validateOutputs(show, universes) {
  const routes = listField(show, 'outputs');
  const targets = new Set();
  for (const route of routes) {
    const host = member(route, 'host');
    const portAddress = member(route, 'portAddress');
    if (
      !universes.has(numberField(route, 'universe')) ||
      !isIpv4Host(host) ||
      !isWholeIn(portAddress, 0, 32767)
    ) {
      fail('Use a valid IPv4 target and Art-Net address (0–32767).');
    }
    const target = `${host}/${portAddress}`;
    if (targets.has(target)) fail('Two universes cannot share the same target and Art-Net address.');
    targets.add(target);
  }
  const routed = new Set();
  for (const route of routes) {
    if (routed.has(route.universe)) fail(duplicateMessage('output universe'));
    routed.add(route.universe);
  }
}

/**
 * @param {Record<string, any>} show
 * @param {Set<unknown>} universes
 */
function validateUsbOutput(show, universes) {
  const usb = member(show, 'usbOutput');
  if (usb === undefined || usb === null) return;
  if (!universes.has(numberField(usb, 'universe')) || !isSerialPortPath(member(usb, 'path'))) {
    fail('Choose a valid Open DMX USB port and universe.');
  }
}

/** @param {Record<string, any>} show */
function validateTriggers(show) {
  const scenes = new Set(listField(show, 'scenes').map((scene) => textField(scene, 'id')));
  const triggers = listField(show, 'triggers');
  for (const trigger of triggers) {
    const sceneId = member(trigger, 'sceneId');
    if (!isTriggerKey(member(trigger, 'key')) || typeof sceneId !== 'string' || !scenes.has(sceneId)) {
      fail('A wall trigger requires a valid button name and scene.');
    }
    if (hasMember(trigger, 'access') && !triggerAccessModes.some((mode) => mode.id === trigger.access)) {
      fail('Choose when the wall trigger can run.');
    }
  }
  const keys = new Set();
  for (const trigger of triggers) {
    if (keys.has(trigger.key)) fail(duplicateMessage('wall trigger'));
    keys.add(trigger.key);
  }
}

/**
 * Checks the whole document and returns it unchanged, or throws with the first failure. Nothing is
 * repaired or filled in.
 * @param {any} show
 */
export function validateShow(show) {
  validateHeader(show); //                                    1
  validatePresets(member(show, 'pixelEffectPresets')); //     2
  validateColorPresets(show); //                              3
  validateSizes(show); //                                     4
  validateUniverses(show); //                                 5
  validateProfiles(show); //                                  6
  validateFixtures(show); //                                  7
  validateFixtureLayout(show); //                             8
  validatePixelControllers(member(show, 'pixelControllers')); // 9
  validateSanctuaryMap(show); //                              10
  validateScenes(show); //                                    11
  const universes = new Set(listField(show, 'universes').map((universe) => universe.id));
  validateOutputs(show, universes); //                        12
  validateUsbOutput(show, universes); //                      13
  validateTriggers(show); //                                  14
  return show;
}

/** The show the console starts with when nothing is stored. */
export function emptyShow() {
  return {
    version: 1,
    name: 'New Show',
    universes: [{ id: 1, name: 'Stage' }],
    profiles: [],
    fixtures: [],
    scenes: [],
    outputs: [],
    triggers: [],
  };
}

export const MAX_SHOW_BYTES = 4 * 1024 * 1024;
export const SHOW_TOO_LARGE = 'Show data exceeds the 4 MB limit.';

/**
 * The compact JSON text of a show may not exceed 4 MiB.
 * @param {unknown} show
 */
export function exceedsShowSizeLimit(show) {
  return utf8Length(JSON.stringify(show)) > MAX_SHOW_BYTES;
}

/**
 * Colour wheel presets: the show's own when it carries them, else the six defaults.
 * @param {unknown} show
 * @returns {unknown[]}
 */
export function effectiveColorPresets(show) {
  return arrayField(show, 'colorPresets')?.slice() ?? [...defaultColorPresets];
}

// ---- Show backup file ---------------------------------------------------------------------------

export const BACKUP_FORMAT = 'pellora-lighting-show-backup';

/**
 * The backup of a show with its Live order: the stored order merged with the current scenes, or an
 * empty list when no custom order exists.
 * @param {unknown} show
 * @param {unknown} liveLayout the stored Live layout ({ order: [...] }), or null
 * @param {Date} [savedAt]
 */
export function createShowBackup(show, liveLayout, savedAt = new Date()) {
  const order = member(liveLayout, 'order');
  return {
    format: BACKUP_FORMAT,
    version: 1,
    savedAt: savedAt.toISOString(),
    show,
    liveOrder: Array.isArray(order) && order.length > 0 ? mergeLiveOrder(sceneIds(show), order) : [],
  };
}

/**
 * A backup object, or a bare show document (no own "format" key) with an empty Live order.
 * @param {unknown} value
 * @returns {{ show: any, liveOrder: string[] }}
 */
export function readShowBackup(value) {
  if (!hasMember(value, 'format')) return { show: validateShow(value), liveOrder: [] };
  if (member(value, 'format') !== BACKUP_FORMAT || member(value, 'version') !== 1)
    fail('Unsupported show backup format.');
  const show = validateShow(member(value, 'show') ?? null);
  const liveOrder = member(value, 'liveOrder');
  if (!matchesLiveOrder(show, liveOrder)) fail('The Live layout in this backup does not match its scenes.');
  return { show, liveOrder };
}
