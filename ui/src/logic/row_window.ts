// Which blocks of a long list of rows are drawn: only those near the visible
// part of a scrolling area, the others stand in as empty space of their height.

/** Rows per block, unless a list asks for another size. */
export const ROWS_PER_BLOCK = 100;

export const block_count = (rows: number, per_block = ROWS_PER_BLOCK): number => Math.ceil(rows / per_block);

/** The rows [start, end) of a block. */
export function block_rows(block: number, rows: number, per_block = ROWS_PER_BLOCK): [number, number] {
  const start = block * per_block;
  return [start, Math.min(rows, start + per_block)];
}

/**
 * The first and last block (both included) that meet the span from `top` −
 * `overscan` to `top` + `view` + `overscan`, the blocks laid out one after the
 * other with the given heights. [0, -1] when there are no blocks.
 */
export function blocks_in_view(heights: readonly number[], top: number, view: number, overscan: number): [number, number] {
  if (heights.length === 0) return [0, -1];
  const from = top - overscan;
  const to = top + view + overscan;
  let first = -1;
  let last = heights.length - 1;
  let y = 0;
  for (let i = 0; i < heights.length; i++) {
    const end = y + heights[i]!;
    if (first < 0 && end > from) first = i;
    if (y >= to) {
      last = i - 1;
      break;
    }
    y = end;
  }
  if (first < 0) first = heights.length - 1;
  return [first, Math.max(first, last)];
}
