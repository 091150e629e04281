// @vitest-environment node
// The merge editor's work on opening and on each change, for configuration
// files of 20,000 and 50,000 lines with 1 % of their lines changed, and the
// wizard's work on a choice click among 5,000 modified files.
import { bench, describe } from 'vitest';
import type { ComparedFile, DiffOperation } from '../native/compare_types';
import { build_apply_selection, default_choices, summarize_choices } from './compare_choices';
import { build_display_rows, build_editor_merge, default_merge_choices, filter_rows, merge_counts } from './merge_editor';

/** An unchanged run of 99 lines, then one replaced line, over and over. */
function diff(lines: number): DiffOperation[] {
  const ops: DiffOperation[] = [];
  for (let at = 1; at <= lines; at += 100) {
    ops.push({
      type: 'equal',
      lines: Array.from({ length: 99 }, (_, i) => ({ local_num: at + i, zip_num: at + i, text: `Config.Entry${at + i} = ${at + i}` })),
    });
    ops.push({
      type: 'replace',
      local_lines: [{ num: at + 99, text: `Config.Value${at} = 1` }],
      zip_lines: [{ num: at + 99, text: `Config.Value${at} = 2` }],
    });
  }
  return ops;
}

for (const lines of [20_000, 50_000]) {
  const ops = diff(lines);
  const choices = default_merge_choices(ops);
  describe(`${lines.toLocaleString('en')} lines`, () => {
    bench('open: rows, filter, choices, counts', () => {
      const rows = build_display_rows(ops, new Set());
      filter_rows(rows, false, '');
      merge_counts(ops, default_merge_choices(ops));
    });
    bench('search', () => {
      filter_rows(build_display_rows(ops, new Set()), false, 'value1');
    });
    bench('merged text', () => {
      build_editor_merge(ops, choices);
    });
  });
}

describe('5,000 modified files', () => {
  const file = (path: string): ComparedFile => ({ path, category: 'Regular', zip_size: 1, local_size: 2, status: 'Modified' });
  const comparison = {
    modified: Array.from({ length: 5_000 }, (_, i) => file(`client/part_${i}.lua`)),
    config_conflicts: [file('config.lua')],
    new_files: [],
    escrow_files: [],
  };
  const choices = default_choices(comparison);
  bench('one choice: new map and summary', () => {
    const next = new Map(choices);
    next.set('client/part_10.lua', 'keep');
    summarize_choices(comparison, next);
  });
  bench('apply selection', () => {
    build_apply_selection(comparison, choices, new Map());
  });
});
