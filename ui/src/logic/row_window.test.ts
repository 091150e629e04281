import { describe, expect, it } from 'vitest';
import { ROWS_PER_BLOCK, block_count, block_rows, blocks_in_view } from './row_window';

describe('blocks', () => {
  it.each<[number, number]>([
    [0, 0],
    [1, 1],
    [ROWS_PER_BLOCK, 1],
    [ROWS_PER_BLOCK + 1, 2],
    [20_000, 200],
  ])('%i rows make %i blocks', (rows, blocks) => {
    expect(block_count(rows)).toBe(blocks);
  });

  it('the last block holds the remainder', () => {
    expect(block_rows(0, 250)).toEqual([0, 100]);
    expect(block_rows(2, 250)).toEqual([200, 250]);
  });

  it.each<[number, number, number, [number, number]]>([
    [20_000, 25, 800, [19_975, 20_000]],
    [26, 25, 2, [25, 26]],
    [7, 25, 1, [0, 7]],
  ])('%i rows in blocks of %i: %i blocks, the last one rows %j', (rows, per_block, blocks, last) => {
    expect(block_count(rows, per_block)).toBe(blocks);
    expect(block_rows(blocks - 1, rows, per_block)).toEqual(last);
  });
});

describe('blocks_in_view', () => {
  const even = new Array(10).fill(100);
  it.each<[string, number[], number, number, number, [number, number]]>([
    ['the top of the list', even, 0, 250, 0, [0, 2]],
    ['a block ending exactly at the top is out', even, 300, 100, 0, [3, 3]],
    ['a block starting exactly at the bottom is out', even, 150, 150, 0, [1, 2]],
    ['overscan on both sides', even, 500, 100, 100, [4, 6]],
    ['scrolled beyond the end keeps the last block', even, 5000, 100, 0, [9, 9]],
    ['uneven heights', [1000, 50, 50, 1000], 1020, 60, 0, [1, 2]],
    ['one block', [40], 0, 450, 600, [0, 0]],
    ['no blocks', [], 0, 450, 600, [0, -1]],
  ])('%s', (_, heights, top, view, overscan, range) => {
    expect(blocks_in_view(heights, top, view, overscan)).toEqual(range);
  });
});
