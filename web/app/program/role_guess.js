// The role a channel's name suggests. Profiles imported from charts often leave colour and
// intensity channels as `other`; Program groups and colours them by what the name says.

const COLOR_WORDS = new Map([
  ['red', 'red'],
  ['green', 'green'],
  ['blue', 'blue'],
  ['white', 'white'],
  ['warmwhite', 'white'],
  ['coolwhite', 'white'],
  ['coldwhite', 'white'],
  ['amber', 'amber'],
  ['lime', 'lime'],
  ['uv', 'uv'],
  ['ultraviolet', 'uv'],
]);
const COLOR_ADD = { r: 'red', g: 'green', b: 'blue', w: 'white' };

/** Accents removed, lower case, letters a–z only. @param {string} name */
export const squashName = (name) =>
  String(name)
    .normalize('NFD')
    .replace(/\p{M}/gu, '')
    .toLowerCase()
    .replace(/[^a-z]/g, '');

/**
 * @param {string} name
 * @returns {string} a channel role
 */
export function roleFromName(name) {
  const n = squashName(name);
  if (COLOR_WORDS.has(n)) return /** @type {string} */ (COLOR_WORDS.get(n));
  if (n.length === 9 && n.startsWith('coloradd') && Object.hasOwn(COLOR_ADD, n[8])) return COLOR_ADD[n[8]];
  if (n.startsWith('intensity')) {
    const rest = n.slice('intensity'.length);
    if (COLOR_WORDS.has(rest)) return /** @type {string} */ (COLOR_WORDS.get(rest));
    return n === 'intensity' || n === 'intensitymaster' ? 'intensity' : 'other';
  }
  if (n === 'dimmer' || n === 'masterdimmer' || n === 'masterintensity') return 'intensity';
  if (n.includes('speed') && !n.includes('strobe')) return 'speed';
  for (const axis of ['pan', 'tilt']) {
    if (n === axis || n === `position${axis}`) return axis;
    if (n === `${axis}fine` || n === `position${axis}fine`) return `${axis}-fine`;
  }
  if (n.includes('shutter') || n.includes('strobe')) return 'shutter';
  if (n.includes('gobo')) return 'gobo';
  if (/colou?r(wheel|macro|preset)/.test(n)) return 'color-wheel';
  if (n.includes('zoom')) return 'zoom';
  if (n.includes('focus')) return 'focus';
  return 'other';
}
