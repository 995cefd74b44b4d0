// Short texts shared by the scene cards and the banner.
/** @typedef {import('../../types.js').Sequence} Sequence */

/** @param {unknown} fade seconds */
export const fadeText = (fade) => (typeof fade === 'number' && fade > 0 ? `${fade}s fade` : 'Cut');

/** @param {Sequence} sequence */
export function cueListDetail(sequence) {
  const steps = Array.isArray(sequence?.steps) ? sequence.steps.length : 0;
  return `${1 + steps} cues${sequence?.mode === 'loop' ? ' · Loop' : ' · Play once'}`;
}

/** @param {number} count @param {string} noun */
export const counted = (count, noun) => `${count} ${noun}${count === 1 ? '' : 's'}`;
