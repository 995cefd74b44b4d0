// The generic dimmer and relay profiles, made to a channel count, and their recognition: a profile
// that has the factory's exact shape counts as generic wherever it came from.
import { arrayField, isObject, isWholeIn, member, textField } from './json.js';
import { fail } from './value_rules.js';

/** @param {number} count */
const countText = (count) => `${count} ch`;
/** @param {number} count @param {number} k */
const dimmerChannelName = (count, k) => (count === 1 ? 'Intensity' : `Dimmer ${k + 1}`);
/** @param {number} k */
const relayChannelName = (k) => `Relay ${k + 1}`;

/**
 * @param {string} idBase
 * @param {string} name
 * @param {string} type
 * @param {number} count
 * @param {(k: number) => string} channelName
 * @param {string} role
 */
function makeGeneric(idBase, name, type, count, channelName, role) {
  return {
    id: count === 1 ? idBase : `${idBase}-${count}`,
    name,
    mode: countText(count),
    manufacturer: 'Generic',
    type,
    channels: Array.from({ length: count }, (_, k) => ({ name: channelName(k), role, default: 0 })),
  };
}

/** @param {unknown} [count] a whole number from 1 to 512 */
export function genericDimmerProfile(count = 1) {
  if (!isWholeIn(count, 1, 512)) fail('Enter a whole number of dimmer channels from 1 to 512.');
  return makeGeneric(
    'generic-dimmer',
    'Generic Dimmer',
    'dimmer',
    count,
    (k) => dimmerChannelName(count, k),
    'intensity',
  );
}

/** @param {unknown} [count] a whole number from 1 to 512 */
export function genericRelayProfile(count = 1) {
  if (!isWholeIn(count, 1, 512)) fail('Enter a whole number of relay channels from 1 to 512.');
  return makeGeneric('generic-relay', 'Generic Relay', 'relay', count, relayChannelName, 'relay');
}

/**
 * Exactly the keys name, role and default, as the factory writes them.
 * @param {unknown} channel
 * @param {string} name
 * @param {string} role
 */
function isFactoryChannel(channel, name, role) {
  return (
    isObject(channel) &&
    Object.keys(channel).length === 3 &&
    member(channel, 'name') === name &&
    member(channel, 'role') === role &&
    member(channel, 'default') === 0
  );
}

/** @param {unknown} profile */
export function isGenericDimmer(profile) {
  if (textField(profile, 'manufacturer') !== 'Generic' || textField(profile, 'type') !== 'dimmer')
    return false;
  const source = member(profile, 'source');
  if (
    textField(source, 'key') === 'generic/4-channel-dimmer-pack' &&
    textField(profile, 'id').startsWith('ofl-')
  ) {
    return true;
  }
  const channels = arrayField(profile, 'channels');
  if (!channels || textField(profile, 'mode') !== countText(channels.length)) return false;
  const name = textField(profile, 'name');
  if (name !== 'Generic Dimmer' && name !== 'Dimmer' && name !== '4-Channel Dimmer Pack') return false;
  if (!/^generic-dimmer(?:-\d+)?$/.test(textField(profile, 'id')) && name !== 'Generic Dimmer') return false;
  return channels.every((channel, k) =>
    isFactoryChannel(channel, dimmerChannelName(channels.length, k), 'intensity'),
  );
}

/** @param {unknown} profile */
export function isGenericRelay(profile) {
  if (
    textField(profile, 'manufacturer') !== 'Generic' ||
    textField(profile, 'type') !== 'relay' ||
    textField(profile, 'name') !== 'Generic Relay'
  ) {
    return false;
  }
  const channels = arrayField(profile, 'channels');
  if (!channels || textField(profile, 'mode') !== countText(channels.length)) return false;
  return channels.every((channel, k) => isFactoryChannel(channel, relayChannelName(k), 'relay'));
}
