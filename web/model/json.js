// JSON values as the show rules read them. Documents arrive from JSON.parse, so every object is a
// plain record whose own keys are its members; a member named "__proto__" is an ordinary key there
// and must stay one when a rule copies or writes it, and a fixture named "toString" must not find
// Object.prototype's function. Every lookup therefore goes through an own-property check.

/**
 * A JSON object: not null and not an array.
 * @param {unknown} value
 * @returns {value is Record<string, any>}
 */
export function isObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/**
 * The member when the value is an object that has it (null included), else undefined.
 * @param {unknown} object
 * @param {string} key
 * @returns {any}
 */
export function member(object, key) {
  return isObject(object) && Object.hasOwn(object, key) ? object[key] : undefined;
}

/**
 * @param {unknown} object
 * @param {string} key
 */
export function hasMember(object, key) {
  return isObject(object) && Object.hasOwn(object, key);
}

/**
 * Writes a member as an own data property, even when the key is "__proto__".
 * @param {Record<string, any>} object
 * @param {string} key
 * @param {unknown} value
 */
export function setMember(object, key, value) {
  Object.defineProperty(object, key, { value, writable: true, enumerable: true, configurable: true });
  return object;
}

/**
 * Removes an own member; a no-op for anything that is not an object.
 * @param {unknown} object
 * @param {string} key
 */
export function deleteMember(object, key) {
  if (isObject(object) && Object.hasOwn(object, key)) delete object[key];
}

/**
 * @param {unknown} value
 * @returns {value is number}
 */
export function isNumber(value) {
  return typeof value === 'number';
}

/**
 * A number that is neither Infinity nor NaN (JSON such as 1e400 reads as Infinity).
 * @param {unknown} value
 * @returns {value is number}
 */
export function isFiniteNumber(value) {
  return typeof value === 'number' && Number.isFinite(value);
}

/**
 * Finite and integral; 1 and 1.0 are the same value.
 * @param {unknown} value
 * @returns {value is number}
 */
export function isWhole(value) {
  return Number.isInteger(value);
}

/**
 * A whole number with low <= value <= high.
 * @param {unknown} value
 * @param {number} low
 * @param {number} high
 * @returns {value is number}
 */
export function isWholeIn(value, low, high) {
  return (
    Number.isInteger(value) && /** @type {number} */ (value) >= low && /** @type {number} */ (value) <= high
  );
}

/**
 * The member as a number when it is one, `fallback` when absent, NaN when it is something else.
 * @param {unknown} object
 * @param {string} key
 * @param {number} fallback
 */
export function numberOr(object, key, fallback) {
  if (!hasMember(object, key)) return fallback;
  const value = /** @type {Record<string, unknown>} */ (object)[key];
  return typeof value === 'number' ? value : NaN;
}

/**
 * The member as a number when it is one, else undefined.
 * @param {unknown} object
 * @param {string} key
 * @returns {number | undefined}
 */
export function numberField(object, key) {
  const value = member(object, key);
  return typeof value === 'number' ? value : undefined;
}

/**
 * The member as a number when it is a finite one, else undefined: 1e400, which reads as Infinity,
 * is no number to the show rules.
 * @param {unknown} object
 * @param {string} key
 * @returns {number | undefined}
 */
export function finiteField(object, key) {
  const value = member(object, key);
  return Number.isFinite(value) ? value : undefined;
}

/**
 * The member's text when it is a string, else undefined.
 * @param {unknown} object
 * @param {string} key
 * @returns {string | undefined}
 */
export function stringField(object, key) {
  const value = member(object, key);
  return typeof value === 'string' ? value : undefined;
}

/**
 * The member's text when it is a string, else the empty text: for comparisons where anything else
 * simply matches nothing.
 * @param {unknown} object
 * @param {string} key
 */
export function textField(object, key) {
  return stringField(object, key) ?? '';
}

/**
 * The member when it is an array, else undefined.
 * @param {unknown} object
 * @param {string} key
 * @returns {any[] | undefined}
 */
export function arrayField(object, key) {
  const value = member(object, key);
  return Array.isArray(value) ? value : undefined;
}

/**
 * The member when it is an array, else an empty array.
 * @param {unknown} object
 * @param {string} key
 * @returns {any[]}
 */
export function listField(object, key) {
  return arrayField(object, key) ?? [];
}

/**
 * The member array of an object, for editing: created, or replaced when it is not an array.
 * @param {Record<string, any>} object
 * @param {string} key
 * @returns {any[]}
 */
export function editableList(object, key) {
  if (!Array.isArray(member(object, key))) setMember(object, key, []);
  return object[key];
}

/**
 * A deep copy that keeps every member (also "__proto__") and every number (also Infinity).
 * @template T
 * @param {T} value
 * @returns {T}
 */
export function clone(value) {
  if (Array.isArray(value)) return /** @type {any} */ (value.map(clone));
  if (!isObject(value)) return value;
  /** @type {Record<string, unknown>} */
  const copy = {};
  for (const key of Object.keys(value)) {
    // Plain assignment is far cheaper than defining a property; only "__proto__" needs the latter.
    if (key === '__proto__') setMember(copy, key, clone(value[key]));
    else copy[key] = clone(value[key]);
  }
  return /** @type {any} */ (copy);
}

/**
 * Equality that ignores key order; numbers compare by value.
 * @param {unknown} a
 * @param {unknown} b
 * @returns {boolean}
 */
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
/**
 * `b` when b < a, else `a`.
 * @param {number} a
 * @param {number} b
 */
export function lesser(a, b) {
  return b < a ? b : a;
}

/**
 * `b` when a < b, else `a`.
 * @param {number} a
 * @param {number} b
 */
export function greater(a, b) {
  return a < b ? b : a;
}

/**
 * Bytes of the UTF-8 text of a string as JSON.stringify writes it (lone surrogates are escaped
 * there, so they never reach this count).
 * @param {string} text
 */
export function utf8Length(text) {
  let bytes = 0;
  for (let i = 0; i < text.length; i += 1) {
    const unit = text.charCodeAt(i);
    if (unit < 0x80) bytes += 1;
    else if (unit < 0x800) bytes += 2;
    else if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.length) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        bytes += 4;
        i += 1;
      } else bytes += 3;
    } else bytes += 3;
  }
  return bytes;
}
