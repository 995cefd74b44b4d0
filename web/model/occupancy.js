// The DMX slots of a universe and which fixture holds each, built once from a show's fixtures, and
// the placement rule that keeps fixtures inside their universe and apart from one another.
import { finiteField, isObject, isWholeIn, member } from './json.js';

/** The slots of a universe; DMX addresses run from 1 to this. */
export const UNIVERSE_SIZE = 512;

/** For each address of one universe, the index in the show's `fixtures` of the fixture on it. */
export class UniverseSlots {
  constructor() {
    this.slots = new Int32Array(UNIVERSE_SIZE).fill(-1);
  }

  /** The fixture on the address (1 to UNIVERSE_SIZE), or -1 when it is free. @param {number} address */
  holder(address) {
    return this.slots[address - 1];
  }

  /**
   * The fixture on the lowest taken one of `count` addresses from `first`, or -1 when all are free.
   * The addresses must lie inside the universe (placementStart).
   * @param {number} first @param {number} count
   */
  firstHolder(first, count) {
    for (let address = first; address < first + count; address += 1) {
      const fixture = this.slots[address - 1];
      if (fixture >= 0) return fixture;
    }
    return -1;
  }

  /**
   * The fixture takes those of `count` addresses from `first` that lie inside the universe and that
   * no earlier fixture holds.
   * @param {number} first @param {number} count @param {number} fixture
   */
  place(first, count, fixture) {
    for (let address = first; address < first + count && address <= UNIVERSE_SIZE; address += 1) {
      if (this.slots[address - 1] < 0) this.slots[address - 1] = fixture;
    }
  }

  /**
   * The first address from which `count` addresses in a row are free (first fit), or null.
   * @param {number} count
   * @returns {number | null}
   */
  firstFit(count) {
    let run = 0;
    for (let address = 1; address <= UNIVERSE_SIZE; address += 1) {
      run = this.slots[address - 1] >= 0 ? 0 : run + 1;
      if (run === count) return address - count + 1;
    }
    return null;
  }
}

/**
 * The start address when `count` addresses from `address` lie inside a universe: `address` is a
 * whole number from 1 to UNIVERSE_SIZE and its last address at most UNIVERSE_SIZE.
 * @param {unknown} address @param {number} count
 * @returns {number | undefined}
 */
export function placementStart(address, count) {
  return isWholeIn(address, 1, UNIVERSE_SIZE) && address + count - 1 <= UNIVERSE_SIZE ? address : undefined;
}

/**
 * Where a fixture is patched, when its universe is a finite number and its address a whole number
 * from 1 to UNIVERSE_SIZE.
 * @param {unknown} fixture
 * @returns {{ universe: number, start: number } | undefined}
 */
export function placementOf(fixture) {
  const universe = finiteField(fixture, 'universe');
  const start = member(fixture, 'address');
  return universe !== undefined && isWholeIn(start, 1, UNIVERSE_SIZE) ? { universe, start } : undefined;
}

/** The slots of every universe of a show, by universe number. */
export class PatchSlots {
  /**
   * The fixtures that `include` takes, in list order: each with a finite universe number, a whole
   * address from 1 to UNIVERSE_SIZE and a channel count holds its addresses, a slot keeping the first
   * fixture on it. Without fixtures, every universe starts free.
   * @param {unknown[]} [fixtures]
   * @param {(fixture: Record<string, any>) => number | undefined} [channelCount]
   * @param {(fixture: Record<string, any>) => boolean} [include]
   */
  constructor(fixtures = [], channelCount = () => undefined, include = () => true) {
    /** @type {Map<number, UniverseSlots>} */
    this.universes = new Map();
    fixtures.forEach((fixture, i) => {
      if (!isObject(fixture) || !include(fixture)) return;
      const placement = placementOf(fixture);
      const count = channelCount(fixture);
      if (placement === undefined || count === undefined) return;
      this.universe(placement.universe).place(placement.start, count, i);
    });
  }

  /** The universe's slots (all free until a fixture is placed). @param {number} number */
  universe(number) {
    let slots = this.universes.get(number);
    if (!slots) {
      slots = new UniverseSlots();
      this.universes.set(number, slots);
    }
    return slots;
  }
}
