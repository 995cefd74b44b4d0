// Where a tile dropped on another lands: the edges place it beside, the middle groups.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { dropPosition } from '../../web/app/program/tile_arrangement.js';

test('a drop on the left edge goes before, the right edge after, the middle into the group', () => {
  const cases = [
    [0, 100, 'before'],
    [29, 100, 'before'],
    [30, 100, 'group'],
    [50, 100, 'group'],
    [70, 100, 'group'],
    [71, 100, 'after'],
    [100, 100, 'after'],
    [-5, 100, 'before'],
    [10, 0, 'before'],
  ];
  for (const [offset, width, position] of cases)
    assert.equal(dropPosition(offset, width), position, `${offset} of ${width}`);
});
