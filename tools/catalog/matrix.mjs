// The pixels of a matrix fixture (a bar, a grid, rings of LEDs), its pixel groups, and the order in
// which a mode repeats its template channels over them.
import { ConversionError } from './conversion_error.mjs';

/** @typedef {{ key: string, x: number, y: number, z: number }} Pixel */

const naturalOrder = new Intl.Collator('en', { numeric: true }).compare;

/**
 * The pixels with their 1-based positions. A counted matrix names its pixels by position: "3" when
 * only one direction has more than one pixel, else "(x, y)" or "(x, y, z)".
 * @param {any} matrix
 * @returns {Pixel[]}
 */
export function matrixPixels(matrix) {
  /** @type {Pixel[]} */
  const pixels = [];
  if (Array.isArray(matrix.pixelCount)) {
    const [nx, ny, nz] = matrix.pixelCount;
    const spread = [nx, ny, nz].filter((n) => n > 1).length;
    for (let z = 1; z <= nz; z++) {
      for (let y = 1; y <= ny; y++) {
        for (let x = 1; x <= nx; x++) {
          let key;
          if (spread <= 1) key = String(nx > 1 ? x : ny > 1 ? y : z);
          else if (nz > 1) key = `(${x}, ${y}, ${z})`;
          else key = `(${x}, ${y})`;
          pixels.push({ key, x, y, z });
        }
      }
    }
    return pixels;
  }
  matrix.pixelKeys.forEach((plane, zi) =>
    plane.forEach((row, yi) =>
      row.forEach((key, xi) => {
        if (typeof key === 'string') pixels.push({ key, x: xi + 1, y: yi + 1, z: zi + 1 });
      }),
    ),
  );
  return pixels;
}

/**
 * @param {string} constraint "=5", ">=5", "<=5", "3n", "3n+1", "even" or "odd"
 * @param {number} position
 */
function meetsPositionConstraint(constraint, position) {
  if (constraint === 'even') return position % 2 === 0;
  if (constraint === 'odd') return position % 2 === 1;
  let match;
  if ((match = /^=(\d+)$/.exec(constraint))) return position === Number(match[1]);
  if ((match = /^>=(\d+)$/.exec(constraint))) return position >= Number(match[1]);
  if ((match = /^<=(\d+)$/.exec(constraint))) return position <= Number(match[1]);
  if ((match = /^(\d+)n(?:\+(\d+))?$/.exec(constraint)))
    return position % Number(match[1]) === Number(match[2] ?? 0);
  throw new ConversionError(`unknown pixel constraint ${constraint}`);
}

/**
 * The pixel keys of each pixel group, in pixel order for "all" and constraints, as written for lists.
 * @param {any} matrix
 * @param {Pixel[]} pixels
 * @returns {Map<string, string[]>}
 */
export function matrixGroups(matrix, pixels) {
  const groups = new Map();
  for (const [name, rule] of Object.entries(matrix.pixelGroups ?? {})) {
    if (rule === 'all') {
      groups.set(
        name,
        pixels.map((pixel) => pixel.key),
      );
    } else if (Array.isArray(rule)) {
      groups.set(name, [...rule]);
    } else {
      const members = pixels.filter(
        (pixel) =>
          ['x', 'y', 'z'].every((axis) =>
            (rule[axis] ?? []).every((c) => meetsPositionConstraint(c, pixel[axis])),
          ) && (rule.name ?? []).every((pattern) => new RegExp(pattern).test(pixel.key)),
      );
      groups.set(
        name,
        members.map((pixel) => pixel.key),
      );
    }
  }
  return groups;
}

/**
 * The pixel or group keys a matrix insert block repeats over, in order. "eachPixelXYZ" reads like a
 * page: the first letter's axis changes fastest.
 * @param {any} repeatFor
 * @param {Pixel[]} pixels
 * @param {Map<string, string[]>} groups
 */
export function repeatKeys(repeatFor, pixels, groups) {
  if (Array.isArray(repeatFor)) return [...repeatFor];
  if (repeatFor === 'eachPixelGroup') return [...groups.keys()];
  if (repeatFor === 'eachPixelABC') return pixels.map((pixel) => pixel.key).sort(naturalOrder);
  const axes = /^eachPixel([XYZ]{3})$/.exec(repeatFor)?.[1].toLowerCase().split('');
  if (!axes) throw new ConversionError(`unknown repeatFor ${repeatFor}`);
  const slowestFirst = [...axes].reverse();
  return [...pixels]
    .sort((a, b) => {
      for (const axis of slowestFirst) if (a[axis] !== b[axis]) return a[axis] - b[axis];
      return 0;
    })
    .map((pixel) => pixel.key);
}

/**
 * The channel keys a mode's insert block stands for.
 * @param {any} block { repeatFor, channelOrder, templateChannels }
 * @param {Pixel[]} pixels
 * @param {Map<string, string[]>} groups
 * @returns {(string | null)[]}
 */
export function expandInsertBlock(block, pixels, groups) {
  const keys = repeatKeys(block.repeatFor, pixels, groups);
  /** @type {(template: string | null, pixelKey: string) => string | null} */
  const resolve = (template, pixelKey) =>
    template === null ? null : template.replaceAll('$pixelKey', pixelKey);
  if (block.channelOrder === 'perChannel') {
    return block.templateChannels.flatMap((template) => keys.map((pixelKey) => resolve(template, pixelKey)));
  }
  return keys.flatMap((pixelKey) => block.templateChannels.map((template) => resolve(template, pixelKey)));
}
