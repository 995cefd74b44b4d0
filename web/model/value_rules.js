// The value rules every part of the show document is checked with; the console applies the same.
import { isObject } from './json.js';

export { isObject };

/** Not blank after trimming, and at most maxLength UTF-16 code units before trimming. */
export function isText(value, maxLength = 64) {
  return typeof value === 'string' && value.length <= maxLength && value.trim() !== '';
}

/** An array with minLength <= length <= maxLength. */
export function isList(value, maxLength, minLength = 0) {
  return Array.isArray(value) && value.length >= minLength && value.length <= maxLength;
}

const KEY_PATTERN = /^[a-z0-9][a-z0-9_-]{0,63}$/;

export function matchesKeyPattern(text) {
  return typeof text === 'string' && KEY_PATTERN.test(text);
}

/** The key pattern, and not a name that would reach an object's prototype. */
export function isKey(value) {
  return matchesKeyPattern(value) && value !== 'constructor' && value !== 'prototype' && value !== '__proto__';
}

export function isOnOffLevel(value) {
  return value === 0 || value === 255;
}

const IPV4_PATTERN = /^(0|[1-9]\d{0,2})(\.(0|[1-9]\d{0,2})){3}$/;

/** Four decimal parts without leading zeros, each at most 255, the first from 1 to 223. */
export function isIpv4Host(value) {
  if (typeof value !== 'string' || !IPV4_PATTERN.test(value)) return false;
  const parts = value.split('.').map(Number);
  return parts.every((part) => part <= 255) && parts[0] >= 1 && parts[0] <= 223;
}

export function fail(sentence) {
  throw new Error(sentence);
}

export function duplicateMessage(noun) {
  return `Duplicate ${noun}.`;
}
