// A look carried onto another patch. When a show change moves fixtures, changes their profiles or
// the pixel controllers, what the rig shows goes on showing on the new patch.
import { stringField } from '../model/json.js';
import { mapProfileChannels, remapFixtureValues } from '../model/channel_mapping.js';
import { profileChannels } from '../model/channel_values.js';
import { fixtureLevels } from '../model/fixture_levels.js';

/**
 * @typedef {import('./show_plan.js').ShowPlan} ShowPlan
 * @typedef {import('./show_plan.js').LevelMap} LevelMap
 * @typedef {import('./frames.js').PixelLook} PixelLook
 */

/**
 * The sampled levels of every fixture that both plans have, carried over to its profile in `to`
 * (channels mapped by role when the profile changed in any way). Fixtures that were at their
 * defaults, and new fixtures, play defaults.
 * @param {ShowPlan} from @param {ShowPlan} to @param {LevelMap} sampled
 * @returns {LevelMap}
 */
export function carriedLevels(from, to, sampled) {
  /** @type {LevelMap} */
  const carried = new Map();
  for (const fixture of to.fixtures) {
    const levels = sampled.get(fixture.id);
    const old = from.findFixture(fixture.id);
    if (levels === undefined || !old || !old.profile.profile || !fixture.profile.profile) continue;
    const before = old.profile.profile;
    const after = fixture.profile.profile;
    let mapping;
    if (
      stringField(before, 'id') !== stringField(after, 'id') ||
      JSON.stringify(profileChannels(before)) !== JSON.stringify(profileChannels(after))
    ) {
      mapping = mapProfileChannels(before, after, true);
    }
    const values = {};
    Object.defineProperty(values, fixture.id, {
      value: remapFixtureValues(before, after, [...levels], mapping),
      enumerable: true,
      writable: true,
      configurable: true,
    });
    carried.set(fixture.id, fixtureLevels(to.show, fixture.fixture, values));
  }
  return carried;
}

/**
 * Every controller of the plan gets a look buffer holding as many of `source`'s bytes for the same
 * controller as fit; the rest stays off.
 * @param {ShowPlan} plan @param {PixelLook} source
 */
export function fittedLook(plan, source) {
  /** @type {PixelLook} */
  const look = new Map();
  for (const controller of plan.controllers) {
    const bytes = new Uint8Array(controller.count * 4);
    const found = source.get(controller.id);
    if (found) bytes.set(found.subarray(0, Math.min(bytes.length, found.length)));
    look.set(controller.id, bytes);
  }
  return look;
}
