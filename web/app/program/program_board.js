// The board where fixtures are chosen. Tiles today; the sanctuary map takes its place beside them
// behind the same props (the draft, its levels and the selection handlers).
import { h } from 'preact';
import { FixtureTiles } from './fixture_tiles.js';

/** @typedef {import('../../types.js').SceneDraft} SceneDraft */

/** @param {{ draft: SceneDraft }} props */
export function ProgramBoard({ draft }) {
  return h(FixtureTiles, { draft });
}
