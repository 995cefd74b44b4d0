// The JavaScript side of the show document, profile, patch, scene, Live order and built-in tables in
// tests/vectors/show/, with the same input shapes as the C++ adapters (one member per parameter).
import { builtinProfiles, sampleShow } from '../../../web/model/builtins.js';
import { mapProfileChannels, remapFixtureValues } from '../../../web/model/channel_mapping.js';
import {
  channelMaxValue,
  fineSlots,
  hasEditableTransition,
  isSnapChannel,
  isVariableOption,
  optionValue,
  programModes,
  readChannelValue,
  resolveChannel,
  snapsInFade,
  writeChannelValue,
} from '../../../web/model/channel_values.js';
import {
  effectiveLayout,
  groupFixtures,
  placeFixtureTile,
  removeFromLayout,
} from '../../../web/model/fixture_layout.js';
import { fixtureLevels } from '../../../web/model/fixture_levels.js';
import {
  genericDimmerProfile,
  genericRelayProfile,
  isGenericDimmer,
  isGenericRelay,
} from '../../../web/model/generic_profiles.js';
import {
  applyLiveMove,
  isLiveMove,
  matchesLiveOrder,
  mergeLiveOrder,
  reorderWithin,
} from '../../../web/model/live_order.js';
import {
  addFixtures,
  checkPatch,
  findFreeAddress,
  moveFixture,
  removeFixture,
} from '../../../web/model/patch.js';
import { removeProfile, replaceProfile } from '../../../web/model/profile_edits.js';
import { validateProfile } from '../../../web/model/profiles.js';
import { cueDuration, newSceneName } from '../../../web/model/scenes.js';
import {
  createShowBackup,
  effectiveColorPresets,
  emptyShow,
  readShowBackup,
  validateShow,
} from '../../../web/model/show_document.js';
import { addUniverse, removeUniverse, renameUniverse } from '../../../web/model/universes.js';
import {
  isIpv4Host,
  isKey,
  isRgbColor,
  isSerialPortPath,
  isText,
  isTriggerKey,
} from '../../../web/model/value_rules.js';

/** A named member of a case's input; null when it is absent, as in the C++ runner. */
const arg = (input, name) =>
  input !== null && typeof input === 'object' && Object.hasOwn(input, name) ? input[name] : null;
const has = (input, name) => input !== null && typeof input === 'object' && Object.hasOwn(input, name);
const textArg = (input, name) => (typeof arg(input, name) === 'string' ? arg(input, name) : '');
const intArg = (input, name) => Math.trunc(arg(input, name));
const stringsOf = (list) =>
  Array.isArray(list) ? list.map((entry) => (typeof entry === 'string' ? entry : '')) : [];
const mappingOf = (value) => (Array.isArray(value) ? value.map((entry) => Math.trunc(entry)) : undefined);
const bytesOf = (levels) => (Array.isArray(levels) ? levels.map((level) => level & 0xff) : []);

// Ids the tables can predict: prefix, hyphen and a 24-digit counter from 1 ("fixture-000…001").
function countingIds() {
  let counter = 0;
  return (prefix) => `${prefix}-${String(++counter).padStart(24, '0')}`;
}

const valid = () => ({ valid: true });

export const functions = {
  // ---- Show document
  validateShow: (input) => {
    validateShow(input);
    return valid();
  },
  emptyShow: () => emptyShow(),
  readShowBackup: (input) => {
    const backup = readShowBackup(input);
    return { showName: arg(backup.show, 'name'), liveOrder: backup.liveOrder };
  },
  createShowBackup: (input) =>
    createShowBackup(arg(input, 'show'), arg(input, 'liveLayout'), new Date(arg(input, 'savedAt'))),
  effectiveColorPresets: (input) => effectiveColorPresets(input),
  mergeLiveOrder: (input) => mergeLiveOrder(arg(input, 'currentIds'), arg(input, 'saved')),
  applyLiveMove: (input) => applyLiveMove(arg(input, 'order'), arg(input, 'move')),
  reorderWithin: (input) => reorderWithin(arg(input, 'order'), arg(input, 'subset')),
  isLiveMove: (input) => isLiveMove(input),
  matchesLiveOrder: (input) => matchesLiveOrder(arg(input, 'show'), arg(input, 'liveOrder')),

  // ---- Shared value rules
  isKey: (input) => isKey(input),
  isIpv4Host: (input) => isIpv4Host(input),
  isSerialPortPath: (input) => isSerialPortPath(input),
  isTriggerKey: (input) => isTriggerKey(input),
  isRgbColor: (input) => isRgbColor(input),
  isText: (input) => isText(arg(input, 'value'), intArg(input, 'maxLength')),

  // ---- Profiles
  validateProfile: (input) => {
    validateProfile(input);
    return valid();
  },
  readChannelValue: (input) =>
    readChannelValue(arg(input, 'profile'), intArg(input, 'index'), bytesOf(arg(input, 'levels'))),
  writeChannelValue: (input) => {
    const levels = bytesOf(arg(input, 'levels'));
    writeChannelValue(arg(input, 'profile'), intArg(input, 'index'), Math.trunc(arg(input, 'value')), levels);
    return levels;
  },
  channelMaxValue: (input) => channelMaxValue(input),
  fineSlots: (input) => fineSlots(input).flatMap((fine, i) => (fine ? [i] : [])),
  resolveChannel: (input) =>
    resolveChannel(arg(input, 'profile'), intArg(input, 'index'), bytesOf(arg(input, 'levels'))),
  isSnapChannel: (input) => isSnapChannel(input),
  hasEditableTransition: (input) => hasEditableTransition(input),
  snapsInFade: (input) => snapsInFade(arg(input, 'channel'), textArg(input, 'setting')),
  isVariableOption: (input) => isVariableOption(input),
  optionValue: (input) => optionValue(arg(input, 'option'), arg(input, 'fraction')),
  programModes: (input) => programModes(input),
  genericDimmerProfile: (input) => (input === null ? genericDimmerProfile() : genericDimmerProfile(input)),
  genericRelayProfile: (input) => (input === null ? genericRelayProfile() : genericRelayProfile(input)),
  isGenericDimmer: (input) => isGenericDimmer(input),
  isGenericRelay: (input) => isGenericRelay(input),
  mapProfileChannels: (input) =>
    mapProfileChannels(arg(input, 'from'), arg(input, 'to'), arg(input, 'uniqueRoles') === true),
  remapFixtureValues: (input) =>
    remapFixtureValues(
      arg(input, 'from'),
      arg(input, 'to'),
      arg(input, 'values'),
      mappingOf(arg(input, 'mapping')),
    ),
  replaceProfile: (input) =>
    replaceProfile(
      arg(input, 'show'),
      textArg(input, 'profileId'),
      arg(input, 'profile'),
      mappingOf(arg(input, 'mapping')),
    ),
  removeProfile: (input) =>
    removeProfile(arg(input, 'show'), textArg(input, 'profileId'), arg(input, 'removeFixtures') === true),

  // ---- Patch
  checkPatch: (input) =>
    checkPatch(
      arg(input, 'show'),
      arg(input, 'universe'),
      arg(input, 'address'),
      intArg(input, 'count'),
      textArg(input, 'leaveOut'),
    ),
  findFreeAddress: (input) =>
    findFreeAddress(
      arg(input, 'show'),
      arg(input, 'universe'),
      intArg(input, 'count'),
      textArg(input, 'leaveOut'),
    ),
  moveFixture: (input) =>
    moveFixture(
      arg(input, 'show'),
      textArg(input, 'fixtureId'),
      arg(input, 'universe'),
      arg(input, 'address'),
    ),
  addFixtures: (input) => {
    const request = {
      profile: arg(input, 'profile'),
      universe: arg(input, 'universe'),
      address: arg(input, 'address'),
      baseName: textArg(input, 'baseName'),
    };
    if (has(input, 'quantity')) request.quantity = input.quantity;
    if (has(input, 'icon')) request.icon = textArg(input, 'icon');
    if (has(input, 'bodyFt')) request.bodyFt = input.bodyFt;
    return addFixtures(arg(input, 'show'), request, countingIds());
  },
  removeFixture: (input) => removeFixture(arg(input, 'show'), textArg(input, 'fixtureId')),
  addUniverse: (input) => addUniverse(arg(input, 'show'), arg(input, 'number'), arg(input, 'name')),
  renameUniverse: (input) => renameUniverse(arg(input, 'show'), arg(input, 'number'), arg(input, 'name')),
  removeUniverse: (input) => removeUniverse(arg(input, 'show'), arg(input, 'number')),
  effectiveLayout: (input) => effectiveLayout(input),
  removeFromLayout: (input) => removeFromLayout(arg(input, 'layout'), stringsOf(arg(input, 'ids'))),
  groupFixtures: (input) =>
    groupFixtures(
      arg(input, 'show'),
      stringsOf(arg(input, 'ids')),
      arg(input, 'name'),
      textArg(input, 'groupId'),
      countingIds(),
    ),
  placeFixtureTile: (input) =>
    placeFixtureTile(
      arg(input, 'show'),
      textArg(input, 'moving'),
      textArg(input, 'target'),
      textArg(input, 'position'),
      arg(input, 'groupName'),
      textArg(input, 'groupId'),
      countingIds(),
    ),

  // ---- Scenes
  fixtureLevels: (input) => fixtureLevels(arg(input, 'show'), arg(input, 'fixture'), arg(input, 'values')),
  cueDuration: (input) => cueDuration(arg(input, 'cue'), arg(input, 'hold')),
  newSceneName: (input) => newSceneName(input),

  // ---- Built-ins
  builtinProfiles: () => builtinProfiles(),
  sampleShow: () => sampleShow(),
};
