// The show as playback reads it 30 times a second: fixtures in patch order with their profile,
// universe and address, and for every channel the facts output needs about each definition it can
// take. Every fact comes from the show model's own rules (resolveChannel, snapsInFade, fixtureLevels),
// worked out once per show, so that sampling looks them up instead of reading JSON in its loops.
import { arrayField, isObject, isWholeIn, member, stringField, textField } from '../model/json.js';
import {
  channelMaxValue,
  fineSlots,
  isColorRole,
  profileChannels,
  slotIndex,
  snapsInFade,
} from '../model/channel_values.js';
import { fixtureLevels } from '../model/fixture_levels.js';
import { UNIVERSE_SIZE } from '../model/occupancy.js';
import { pixelControllersOf } from '../model/pixel_controllers.js';
import { parseCanonicalIndex } from '../model/value_rules.js';

// At most three fine entries count, as in the show model.
const MAX_FINE = 3;
const NO_SLOT = -1;

/** A scene's per-channel choice: 0 leaves it to the channel, 1 snaps, 2 fades. */
export const Transition = Object.freeze({ None: 0, Snap: 1, Fade: 2 });

/**
 * @typedef {{ definition: unknown, intensity: boolean, color: boolean, inverted: boolean,
 *   blackout: number, snaps: boolean[] }} DefinitionFacts
 * @typedef {{ fineSlot: boolean, maxValue: number, fine: number[], switched: boolean, master: number,
 *   definitions: DefinitionFacts[], ranges: [number, number][] }} ChannelPlan
 * @typedef {{ id: string, fixture: any, profile: ProfilePlan, universe: number, address: number,
 *   defaults: number[] }} FixturePlan
 * @typedef {{ id: string, count: number, bytesPerPixel: number }} ControllerPlan
 * @typedef {Map<string, number[]>} LevelMap fixture ID -> level array
 */

/** @param {unknown} definition @returns {DefinitionFacts} */
function factsOf(definition) {
  const role = textField(definition, 'role');
  const blackout = member(definition, 'blackout');
  return {
    definition,
    intensity: role === 'intensity',
    color: isColorRole(role),
    inverted: member(definition, 'inverted') === true,
    blackout: isWholeIn(blackout, 0, 255) ? blackout : -1,
    snaps: [
      snapsInFade(definition, undefined),
      snapsInFade(definition, 'snap'),
      snapsInFade(definition, 'fade'),
    ],
  };
}

/** @param {unknown} entry */
const slotOf = (entry) => slotIndex(entry) ?? NO_SLOT;

export class ProfilePlan {
  /** @param {unknown} [profile] absent for a fixture whose profile is missing */
  constructor(profile) {
    this.profile = profile ?? null;
    /** @type {ChannelPlan[]} */
    this.channels = [];
    if (profile === undefined) return;
    const channels = profileChannels(profile);
    const fine = fineSlots(profile);
    channels.forEach((channel, i) => {
      /** @type {ChannelPlan} */
      const entry = {
        fineSlot: fine[i],
        maxValue: channelMaxValue(channel),
        fine: (arrayField(channel, 'fine') ?? []).slice(0, MAX_FINE).map(slotOf),
        switched: false,
        master: NO_SLOT,
        definitions: [factsOf(channel)],
        ranges: [],
      };
      this.channels.push(entry);
      const switchValue = member(channel, 'switch');
      if (!isObject(switchValue)) return;
      const master = slotIndex(member(switchValue, 'master'));
      const variants = arrayField(switchValue, 'variants');
      if (master === undefined || !variants) return;
      entry.switched = true;
      entry.master = master;
      for (const variant of variants) {
        const min = member(variant, 'min');
        const max = member(variant, 'max');
        const definition = member(variant, 'channel');
        if (!Number.isFinite(min) || !Number.isFinite(max) || definition === undefined) continue;
        entry.definitions.push(factsOf(definition));
        entry.ranges.push([min, max]);
      }
    });
  }

  /**
   * The facts of the channel's definition in force under `levels` (the fixture's first slot at
   * `offset`). The same object for the same definition, so identity tells a variant change.
   * @param {number} index @param {ArrayLike<number>} levels @param {number} [offset]
   */
  active(index, levels, offset = 0) {
    const channel = this.channels[index];
    if (!channel.switched) return channel.definitions[0];
    const value = channel.master < this.channels.length ? this.read(channel.master, levels, offset) : 0;
    for (let k = 0; k < channel.ranges.length; k += 1) {
      const [min, max] = channel.ranges[k];
      if (min <= value && value <= max) return channel.definitions[k + 1];
    }
    return channel.definitions[0];
  }

  /** The channel's full value over its coarse and fine slots. */
  read(index, levels, offset = 0) {
    const at = (/** @type {number} */ slot) =>
      slot !== NO_SLOT && offset + slot < levels.length ? levels[offset + slot] : 0;
    let value = at(index);
    for (const slot of this.channels[index].fine) value = value * 256 + at(slot);
    return value;
  }

  /** Writes a full value, clamped to the channel's maximum, into its coarse and fine slots. */
  write(index, value, levels, offset = 0) {
    const channel = this.channels[index];
    let rest = Math.min(value, channel.maxValue);
    for (let k = channel.fine.length - 1; k >= 0; k -= 1) {
      const slot = channel.fine[k];
      if (slot !== NO_SLOT && offset + slot < levels.length) levels[offset + slot] = rest % 256;
      rest = Math.floor(rest / 256);
    }
    if (offset + index < levels.length) levels[offset + index] = rest;
  }
}

const INT_MIN = -2147483648;
const INT_MAX = 2147483647;
const MAX_CONTROLLER_PIXELS = 1 << 20;

export class ShowPlan {
  /** @param {any} show */
  constructor(show) {
    this.show = show;
    const missing = new ProfilePlan();
    /** @type {Map<string, ProfilePlan>} */
    const profiles = new Map();
    for (const profile of arrayField(show, 'profiles') ?? []) {
      const id = stringField(profile, 'id');
      if (id === undefined || profiles.has(id)) continue; // the first profile with an id wins
      profiles.set(id, new ProfilePlan(profile));
    }
    /** @type {FixturePlan[]} */
    this.fixtures = [];
    /** @type {Map<string, FixturePlan>} */
    this.fixtureIndex = new Map();
    for (const fixture of arrayField(show, 'fixtures') ?? []) {
      const id = stringField(fixture, 'id');
      if (id === undefined) continue;
      const profileId = stringField(fixture, 'profileId');
      const universe = member(fixture, 'universe');
      const address = member(fixture, 'address');
      /** @type {FixturePlan} */
      const plan = {
        id,
        fixture,
        profile: (profileId !== undefined && profiles.get(profileId)) || missing,
        universe: isWholeIn(universe, INT_MIN, INT_MAX) ? universe : 0,
        address: isWholeIn(address, 1, UNIVERSE_SIZE) ? address : 0,
        defaults: fixtureLevels(show, fixture, {}),
      };
      this.fixtures.push(plan);
      if (!this.fixtureIndex.has(id)) this.fixtureIndex.set(id, plan);
    }
    /** @type {number[]} */
    this.universes = [];
    for (const universe of arrayField(show, 'universes') ?? []) {
      const id = member(universe, 'id');
      if (isWholeIn(id, INT_MIN, INT_MAX)) this.universes.push(id);
    }
    /** @type {ControllerPlan[]} */
    this.controllers = [];
    for (const controller of pixelControllersOf(show)) {
      const id = stringField(controller, 'id');
      const count = member(controller, 'count');
      if (id === undefined || !isWholeIn(count, 0, MAX_CONTROLLER_PIXELS)) continue;
      this.controllers.push({
        id,
        count,
        bytesPerPixel: stringField(controller, 'format') === 'RGBW' ? 4 : 3,
      });
    }
  }

  /** @param {string} id */
  findFixture(id) {
    return this.fixtureIndex.get(id);
  }

  /** @param {string} id */
  findScene(id) {
    return (arrayField(this.show, 'scenes') ?? []).find(
      (scene) => isObject(scene) && stringField(scene, 'id') === id,
    );
  }

  /** @param {string} id */
  findController(id) {
    return this.controllers.find((controller) => controller.id === id);
  }

  /**
   * fixtureLevels over a level map: the fixture's entry when it has one level per channel, else its
   * profile's defaults.
   * @param {FixturePlan} fixture @param {LevelMap} levels
   */
  static levelsOf(fixture, levels) {
    const found = levels.get(fixture.id);
    return found !== undefined && found.length === fixture.profile.channels.length ? found : fixture.defaults;
  }
}

/**
 * The per-channel transitions of one fixture from a cue's `channelTransitions` entry; empty when the
 * entry sets none.
 * @param {unknown} entry @param {number} channelCount
 * @returns {number[]}
 */
export function transitionsOf(entry, channelCount) {
  /** @type {number[]} */
  let transitions = [];
  if (!isObject(entry)) return transitions;
  for (const key of Object.keys(entry)) {
    const index = parseCanonicalIndex(key, channelCount ? channelCount - 1 : 0);
    if (index === undefined || index >= channelCount) continue;
    const setting = entry[key];
    if (setting !== 'snap' && setting !== 'fade') continue;
    if (transitions.length === 0) transitions = new Array(channelCount).fill(Transition.None);
    transitions[index] = setting === 'snap' ? Transition.Snap : Transition.Fade;
  }
  return transitions;
}

/**
 * Everything whose change would move output while frames are being sent, in one comparable text:
 * each fixture's id, profile, universe and address in patch order; the profiles without their
 * programming-screen visibility; universes; Art-Net routes; pixel controllers; USB output.
 * @param {unknown} show
 */
export function outputSignature(show) {
  const listOrEmpty = (/** @type {string} */ key) => {
    const value = member(show, key);
    return value !== undefined && value !== null ? value : [];
  };
  const fixtures = (arrayField(show, 'fixtures') ?? []).map((fixture) => {
    if (!isObject(fixture)) return fixture;
    /** @type {Record<string, unknown>} */
    const reduced = {};
    for (const key of ['id', 'profileId', 'universe', 'address'])
      if (Object.hasOwn(fixture, key)) reduced[key] = fixture[key];
    return reduced;
  });
  const parts = [
    fixtures,
    listOrEmpty('profiles'),
    listOrEmpty('universes'),
    listOrEmpty('outputs'),
    listOrEmpty('pixelControllers'),
    listOrEmpty('usbOutput'),
  ];
  return JSON.stringify(parts, function dropProgramModes(key, value) {
    return key === 'programMode' && !Array.isArray(this) ? undefined : value;
  });
}
