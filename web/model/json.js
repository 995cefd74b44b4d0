// JSON values as the show rules read them. Documents arrive from JSON.parse, so every object is a
// plain record whose own keys are its members; a member named "__proto__" is an ordinary key there
// and must stay one when a rule copies or writes it.

/** A JSON object: not null and not an array. */
export function isObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** The member when the value is an object that has it (null included), else undefined. */
export function member(object, key) {
  return isObject(object) && Object.hasOwn(object, key) ? object[key] : undefined;
}

export function hasMember(object, key) {
  return isObject(object) && Object.hasOwn(object, key);
}

/** Writes a member as an own data property, even when the key is "__proto__". */
export function setMember(object, key, value) {
  Object.defineProperty(object, key, { value, writable: true, enumerable: true, configurable: true });
  return object;
}

export function isNumber(value) {
  return typeof value === 'number';
}

/** A number that is neither Infinity nor NaN (JSON such as 1e400 reads as Infinity). */
export function isFiniteNumber(value) {
  return typeof value === 'number' && Number.isFinite(value);
}

/** Finite and integral; 1 and 1.0 are the same value. */
export function isWhole(value) {
  return Number.isInteger(value);
}

/** A whole number with low <= value <= high. */
export function isWholeIn(value, low, high) {
  return Number.isInteger(value) && value >= low && value <= high;
}

/** The member as a number when it is one, `fallback` when absent, NaN when it is something else. */
export function numberOr(object, key, fallback) {
  if (!hasMember(object, key)) return fallback;
  const value = object[key];
  return typeof value === 'number' ? value : NaN;
}

/** The member's text when it is a string, else undefined. */
export function stringField(object, key) {
  const value = member(object, key);
  return typeof value === 'string' ? value : undefined;
}

/** The member when it is an array, else undefined. */
export function arrayField(object, key) {
  const value = member(object, key);
  return Array.isArray(value) ? value : undefined;
}

/** A deep copy that keeps every member (also "__proto__") and every number (also Infinity). */
export function clone(value) {
  if (Array.isArray(value)) return value.map(clone);
  if (!isObject(value)) return value;
  const copy = {};
  for (const key of Object.keys(value)) setMember(copy, key, clone(value[key]));
  return copy;
}

/** Equality that ignores key order; numbers compare by value. */
export function deepEqual(a, b) {
  if (a === b) return true;
  if (Array.isArray(a)) {
    if (!Array.isArray(b) || a.length !== b.length) return false;
    return a.every((item, i) => deepEqual(item, b[i]));
  }
  if (!isObject(a) || !isObject(b)) return false;
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((key) => Object.hasOwn(b, key) && deepEqual(a[key], b[key]));
}

// Math.min and Math.max answer NaN when either side is NaN; the console's std::min and std::max keep
// an operand instead. Geometry that may meet damaged data uses these two so that both sides agree.
/** `b` when b < a, else `a`. */
export function lesser(a, b) {
  return b < a ? b : a;
}

/** `b` when a < b, else `a`. */
export function greater(a, b) {
  return a < b ? b : a;
}
