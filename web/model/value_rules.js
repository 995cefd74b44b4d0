// The value rules every part of the show document is checked with; the console applies the same
// rules to the same documents. Patterns are matched without the `u` and `i`-with-Unicode flags, so
// they see ASCII only, and lengths count UTF-16 code units, as String.prototype.length does.
import { isObject, member } from './json.js';

export { isObject };

/**
 * Every rule failure in the show model is one sentence for the user.
 * @param {string} sentence
 * @returns {never}
 */
export function fail(sentence) {
  throw new Error(sentence);
}

/** @param {string} noun */
export function duplicateMessage(noun) {
  return `Duplicate ${noun}.`;
}

/**
 * Not blank after trimming, and at most maxLength UTF-16 code units before trimming.
 * @param {unknown} value
 * @returns {value is string}
 */
export function isText(value, maxLength = 64) {
  return typeof value === 'string' && value.length <= maxLength && value.trim() !== '';
}

/**
 * The member follows the text rule (absent fails).
 * @param {unknown} object
 * @param {string} key
 */
export function isTextField(object, key, maxLength = 64) {
  return isText(member(object, key), maxLength);
}

/**
 * An array with minLength <= length <= maxLength.
 * @param {unknown} value
 * @param {number} maxLength
 * @returns {value is any[]}
 */
export function isList(value, maxLength, minLength = 0) {
  return Array.isArray(value) && value.length >= minLength && value.length <= maxLength;
}

const KEY_PATTERN = /^[a-z0-9][a-z0-9_-]{0,63}$/;

/**
 * The key pattern alone, without the reserved names.
 * @param {unknown} text
 * @returns {text is string}
 */
export function matchesKeyPattern(text) {
  return typeof text === 'string' && KEY_PATTERN.test(text);
}

/**
 * The key pattern, and not a name that would reach an object's prototype.
 * @param {unknown} value
 * @returns {value is string}
 */
export function isKey(value) {
  return (
    matchesKeyPattern(value) && value !== 'constructor' && value !== 'prototype' && value !== '__proto__'
  );
}

/** @param {unknown} value */
export function isOnOffLevel(value) {
  return value === 0 || value === 255;
}

const IPV4_PATTERN = /^(0|[1-9]\d{0,2})(\.(0|[1-9]\d{0,2})){3}$/;

/**
 * Four decimal parts without leading zeros, each at most 255, the first from 1 to 223.
 * @param {unknown} value
 * @returns {value is string}
 */
export function isIpv4Host(value) {
  if (typeof value !== 'string' || !IPV4_PATTERN.test(value)) return false;
  const parts = value.split('.').map(Number);
  return parts.every((part) => part <= 255) && parts[0] >= 1 && parts[0] <= 223;
}

// Without the `u` flag, case-insensitive matching never folds a non-ASCII letter (the Kelvin sign,
// the long s) onto an ASCII one, and \w is ASCII: the console matches bytes the same way.
const SERIAL_PORT_PATTERN = /^(?:COM[1-9]\d{0,4}|\/dev\/(?:ttyUSB\d+|(?:cu|tty)\.usbserial[\w.-]*))$/i;

/**
 * COM1..COM99999, /dev/ttyUSB<n>, /dev/cu.usbserial… or /dev/tty.usbserial…, letters in either case.
 * @param {unknown} value
 * @returns {value is string}
 */
export function isSerialPortPath(value) {
  return typeof value === 'string' && value.length <= 256 && SERIAL_PORT_PATTERN.test(value);
}

/**
 * @param {unknown} value
 * @returns {value is string}
 */
export function isTriggerKey(value) {
  return typeof value === 'string' && /^[a-z0-9][a-z0-9-]{1,39}$/.test(value);
}

/**
 * "#" and six hexadecimal digits, either case.
 * @param {unknown} value
 * @returns {value is string}
 */
export function isRgbColor(value) {
  return typeof value === 'string' && /^#[0-9a-fA-F]{6}$/.test(value);
}

/**
 * The number that `text` writes in canonical decimal form ("0", "17"; no sign, no leading zero, no
 * fraction) when it is at most maxValue, else undefined.
 * @param {string} text
 * @param {number} maxValue
 */
export function parseCanonicalIndex(text, maxValue) {
  if (!/^(?:0|[1-9]\d{0,18})$/.test(text)) return undefined;
  const number = Number(text);
  return number <= maxValue ? number : undefined;
}
