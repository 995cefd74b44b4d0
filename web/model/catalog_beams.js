// The beam a catalog profile gets when it has none of its own: from the catalog's beam-angle table
// (a number for a fixed beam, a pair for a zoom range, keyed by model or by model and personality),
// else from whether the profile can zoom.
import { arrayField, isObject, member, textField } from './json.js';
import { isManufacturerKey } from './catalog_manufacturer.js';

/** The built-in manufacturer models' fixed beam, in degrees. */
const MANUFACTURER_BEAM = 17;

/** @param {unknown} angle */
const isAngle = (angle) => typeof angle === 'number' && Number.isFinite(angle) && angle > 0 && angle <= 180;

/**
 * A channel of role "zoom", or a switch that can make a channel one.
 * @param {unknown} profile
 */
export function hasZoomChannel(profile) {
  return (arrayField(profile, 'channels') ?? []).some(
    (channel) =>
      textField(channel, 'role') === 'zoom' ||
      (arrayField(member(channel, 'switch'), 'variants') ?? []).some(
        (variant) => textField(member(variant, 'channel'), 'role') === 'zoom',
      ),
  );
}

/**
 * The table's angle for a profile: the personality's own entry first, then the model's.
 * @param {Record<string, unknown>} angles
 * @param {string} key
 * @param {string} mode
 */
function tableAngle(angles, key, mode) {
  if (!isObject(angles)) return undefined;
  return member(angles, `${key}:${mode}`) ?? member(angles, key);
}

/**
 * The profile's beam: its own when set, else inferred.
 * @param {unknown} profile
 * @param {Record<string, unknown>} [angles] the `angles` of the catalog's beam-angle file
 * @returns {{ type: string, angle?: number, min?: number, max?: number }}
 */
export function inferBeam(profile, angles = {}) {
  const own = member(profile, 'beam');
  if (isObject(own)) return /** @type {any} */ (own);
  const source = member(profile, 'source');
  const kind = textField(source, 'kind');
  const key = textField(source, 'key');
  const zoom = hasZoomChannel(profile);
  if (kind === 'manufacturer' && isManufacturerKey(key)) return { type: 'fixed', angle: MANUFACTURER_BEAM };
  if (kind === 'ofl') {
    const angle = tableAngle(angles, key, textField(profile, 'mode'));
    if (
      Array.isArray(angle) &&
      angle.length === 2 &&
      isAngle(angle[0]) &&
      isAngle(angle[1]) &&
      angle[0] < angle[1]
    ) {
      return { type: 'variable', min: angle[0], max: angle[1] };
    }
    if (isAngle(angle) && !zoom) return { type: 'fixed', angle: /** @type {number} */ (angle) };
  }
  return zoom ? { type: 'variable' } : { type: 'unknown' };
}

/**
 * "17° fixed beam", "9–20° variable beam", "variable beam" or "Beam angle unspecified".
 * @param {unknown} beam
 */
export function beamText(beam) {
  const type = textField(beam, 'type');
  if (type === 'fixed') return `${member(beam, 'angle')}° fixed beam`;
  if (type === 'variable') {
    return member(beam, 'min') === undefined
      ? 'variable beam'
      : `${member(beam, 'min')}–${member(beam, 'max')}° variable beam`;
  }
  return 'Beam angle unspecified';
}
