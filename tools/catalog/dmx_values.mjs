// DMX values of a channel definition: the data set writes them at the channel's own resolution (one
// byte plus one per fine alias, unless `dmxValueResolution` says otherwise); a mode may use fewer or
// more of the fine bytes, so values are carried from one resolution to the other.

const RESOLUTION_BYTES = { '8bit': 1, '16bit': 2, '24bit': 3 };

/** @param {number} bytes */
export const maxValueOf = (bytes) => 256 ** bytes - 1;

/** The number of bytes the definition's values are written in. */
export function byteCountOf(definition) {
  return RESOLUTION_BYTES[definition.dmxValueResolution] ?? 1 + (definition.fineChannelAliases?.length ?? 0);
}

/**
 * A value from `from` bytes to `to` bytes. Going down keeps the coarse part; going up, the start of
 * a range maps to the start of its finer span and the end to the end of it.
 * @param {number} value
 * @param {number} from
 * @param {number} to
 * @param {'start' | 'end'} edge
 */
export function rescale(value, from, to, edge = 'start') {
  if (to === from) return value;
  const factor = 256 ** Math.abs(to - from);
  if (to < from) return Math.floor(value / factor);
  return value * factor + (edge === 'end' ? factor - 1 : 0);
}

/**
 * A DMX value as written in the data set (a number, or a percentage of the full range).
 * @param {unknown} value
 * @param {number} bytes
 */
export function dmxValue(value, bytes) {
  const max = maxValueOf(bytes);
  if (typeof value === 'string' && value.endsWith('%'))
    return Math.round((Number(value.slice(0, -1)) / 100) * max);
  if (typeof value === 'number') return Math.min(Math.max(Math.round(value), 0), max);
  return undefined;
}

/**
 * The definition's capabilities as a list, each with its range; a lone `capability` covers the whole
 * range.
 * @param {any} definition
 * @param {number} bytes
 */
export function normalisedCapabilities(definition, bytes) {
  if (definition.capability) return [{ ...definition.capability, dmxRange: [0, maxValueOf(bytes)] }];
  return [...(definition.capabilities ?? [])].sort((a, b) => a.dmxRange[0] - b.dmxRange[0]);
}

/**
 * Ranges carried to another resolution, made ordered and free of overlaps again: where coarser
 * values make two neighbours meet, the later one starts after the earlier, and a range left with
 * nothing is dropped.
 * @template {{ min: number, max: number }} T
 * @param {T[]} ranges
 * @param {number} from
 * @param {number} to
 * @returns {T[]}
 */
export function rescaleRanges(ranges, from, to) {
  const result = [];
  let previousMax = -1;
  for (const range of ranges) {
    const min = Math.max(rescale(range.min, from, to, 'start'), previousMax + 1);
    const max = Math.min(rescale(range.max, from, to, 'end'), maxValueOf(to));
    if (max < min) continue;
    result.push({ ...range, min, max });
    previousMax = max;
  }
  return result;
}

/**
 * A full value split into its bytes, most significant first.
 * @param {number} value
 * @param {number} bytes
 */
export function valueBytes(value, bytes) {
  const result = new Array(bytes).fill(0);
  let rest = value;
  for (let i = bytes - 1; i >= 0; i--) {
    result[i] = rest % 256;
    rest = Math.floor(rest / 256);
  }
  return result;
}
