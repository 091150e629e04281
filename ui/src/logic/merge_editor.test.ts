import { describe, expect, it } from 'vitest';
import type { DiffOperation, EqualLine, NumberedLine } from '../native/compare_types';
import {
  accept_all_new,
  build_display_rows,
  build_editor_merge,
  choose_side,
  default_merge_choices,
  diff_failure_text,
  filter_rows,
  keep_all_mine,
  merge_counts,
  row_choice,
  side_look,
  side_pressed,
  visible_range,
  type DisplayRow,
} from './merge_editor';

/** An unchanged run of n lines named from its first line numbers. */
function equal(n: number, local_from = 1, zip_from = local_from, name = 'line'): DiffOperation {
  const lines: EqualLine[] = Array.from({ length: n }, (_, i) => ({
    local_num: local_from + i,
    zip_num: zip_from + i,
    text: `${name} ${local_from + i}`,
  }));
  return { type: 'equal', lines };
}
const numbered = (texts: string[], from = 1): NumberedLine[] => texts.map((text, i) => ({ num: from + i, text }));
const replace = (local: string[], zip: string[]): DiffOperation => ({
  type: 'replace',
  local_lines: numbered(local),
  zip_lines: numbered(zip),
});

/** Rows in a short form: type and the two texts ("·" for no side), or "⋯n" for a fold. */
const brief = (rows: DisplayRow[]) =>
  rows.map((r) => (r.type === 'collapse' ? `⋯${r.count}` : `${r.type}:${r.left?.text ?? '·'}|${r.right?.text ?? '·'}`));

describe('build_display_rows', () => {
  it('shows an unchanged run of 8 lines whole and folds one of 9 to 3, "⋯", 3', () => {
    expect(build_display_rows([equal(8)], new Set())).toHaveLength(8);
    const folded = build_display_rows([equal(9)], new Set());
    expect(brief(folded)).toEqual([
      'equal:line 1|line 1', 'equal:line 2|line 2', 'equal:line 3|line 3', '⋯3',
      'equal:line 7|line 7', 'equal:line 8|line 8', 'equal:line 9|line 9',
    ]);
    expect(build_display_rows([equal(9)], new Set([0]))).toHaveLength(9);
  });

  it('gives equal rows both line numbers and replace rows one side per line', () => {
    const rows = build_display_rows(
      [equal(2, 1, 4), replace(['a', 'b'], ['A', 'B', 'C']), { type: 'insert', zip_lines: numbered(['i'], 7) }, { type: 'delete', local_lines: numbered(['d'], 9) }],
      new Set(),
    );
    expect(rows[0]).toEqual({ type: 'equal', left: { num: 1, text: 'line 1' }, right: { num: 4, text: 'line 1' }, opIdx: 0, lineIdx: 0 });
    expect(brief(rows.slice(2))).toEqual(['replace:a|A', 'replace:b|B', 'replace:·|C', 'insert:·|i', 'delete:d|·']);
    expect(rows.slice(2).map((r) => (r.type === 'collapse' ? -1 : r.lineIdx))).toEqual([0, 1, 2, 0, 0]);
    expect(rows.at(-1)).toMatchObject({ opIdx: 3, left: { num: 9 } });
  });
});

describe('filter_rows', () => {
  const ops: DiffOperation[] = [equal(12, 1, 1, 'setting'), replace(['Config.Volume = 5'], ['Config.Volume = 8']), equal(2, 14, 14, 'tail')];
  const rows = build_display_rows(ops, new Set());
  it.each<[string, boolean, string, string[]]>([
    ['no filter', false, '', brief(rows)],
    ['changes only', true, '', ['replace:Config.Volume = 5|Config.Volume = 8']],
    ['a search, any case, drops folds', false, 'VOLUME', ['replace:Config.Volume = 5|Config.Volume = 8']],
    ['a search that lies only in a folded run finds nothing', false, 'setting 6', []],
    ['a search on shown unchanged lines', false, 'tail', ['equal:tail 14|tail 14', 'equal:tail 15|tail 15']],
    ['changes only and a search together', true, 'tail', []],
  ])('%s', (_, changes_only, search, expected) => {
    expect(brief(filter_rows(rows, changes_only, search))).toEqual(expected);
  });

  it('finds the folded line once its run is expanded', () => {
    expect(brief(filter_rows(build_display_rows(ops, new Set([0])), false, 'setting 6'))).toEqual(['equal:setting 6|setting 6']);
  });
});

describe('choices', () => {
  const ops: DiffOperation[] = [
    equal(1),
    replace(['a', 'b'], ['A']),
    { type: 'insert', zip_lines: numbered(['new']) },
    { type: 'delete', local_lines: numbered(['old', 'older']) },
  ];

  it('default to local, accept and keep, one key per position or operation', () => {
    expect([...default_merge_choices(ops)]).toEqual([
      ['1-0', 'local'],
      ['1-1', 'local'],
      ['op-2', 'accept'],
      ['op-3', 'keep'],
    ]);
    expect([...accept_all_new(ops).values()]).toEqual(['zip', 'zip', 'accept', 'remove']);
    expect([...keep_all_mine(ops).values()]).toEqual(['local', 'local', 'skip', 'keep']);
  });

  const rows = build_display_rows(ops, new Set());
  const [eq, rep0, , ins, del0, del1] = rows as [DisplayRow, DisplayRow, DisplayRow, DisplayRow, DisplayRow, DisplayRow];
  it.each<[string, DisplayRow, 'left' | 'right', [string, string] | null]>([
    ['an unchanged row does nothing', eq, 'left', null],
    ['the right side of a replace takes the new line', rep0, 'right', ['1-0', 'zip']],
    ['the left side of a replace takes the local line', rep0, 'left', ['1-0', 'local']],
    ['the right side of an insert switches it', ins, 'right', ['op-2', 'skip']],
    ['the left side of an insert does nothing', ins, 'left', null],
    ['any row of a delete switches the whole operation', del1, 'left', ['op-3', 'remove']],
    ['the right side of a delete does nothing', del0, 'right', null],
  ])('%s', (_, row, clicked, change) => {
    const before = default_merge_choices(ops);
    const after = choose_side(before, row, clicked);
    if (change === null) expect(after).toBeNull();
    else {
      expect(after!.get(change[0])).toBe(change[1]);
      expect(before.get(change[0])).not.toBe(change[1] === 'local' ? 'x' : change[1]);
    }
  });

  it.each<[string, DisplayRow, 'left' | 'right', string | undefined, boolean | null]>([
    ['an unchanged row is no control', eq, 'left', undefined, null],
    ['a replace kept local: its left side is pressed', rep0, 'left', 'local', true],
    ['a replace kept local: its right side is not', rep0, 'right', 'local', false],
    ['a replace taken new: its right side is pressed', rep0, 'right', 'zip', true],
    ['a replace taken new: its left side is not', rep0, 'left', 'zip', false],
    ['an accepted insert: its right side is pressed', ins, 'right', 'accept', true],
    ['a skipped insert: its right side is not', ins, 'right', 'skip', false],
    ['an insert\'s left side is no control', ins, 'left', 'accept', null],
    ['a kept delete: its left side is pressed', del0, 'left', 'keep', true],
    ['a removed delete: its left side is not', del1, 'left', 'remove', false],
    ['a delete\'s right side is no control', del0, 'right', 'keep', null],
  ])('as a keyboard control, %s', (_, row, side, choice, pressed) => {
    expect(side_pressed(row, choice as never, side)).toBe(pressed);
    // A control exactly where a click changes something, pressed exactly where the check mark shows.
    expect(pressed === null).toBe(choose_side(new Map(), row, side) === null);
    const look = side_look(row, choice as never, side);
    if (look.kind === 'tinted') expect(look.check !== null).toBe(pressed === true);
  });

  it('switches an insert or delete back on a second click', () => {
    let c = choose_side(default_merge_choices(ops), del0, 'left')!;
    c = choose_side(c, del1, 'left')!;
    expect(c.get('op-3')).toBe('keep');
    expect(row_choice(c, del0)).toBe('keep');
  });

  it.each<[string, (o: DiffOperation[]) => Map<string, string>, { accepting: number; keeping: number }]>([
    ['defaults', default_merge_choices, { accepting: 1, keeping: 3 }],
    ['Accept All New', accept_all_new, { accepting: 4, keeping: 0 }],
    ['Keep All Mine', keep_all_mine, { accepting: 0, keeping: 4 }],
  ])('counts with %s', (_, make, counts) => {
    expect(merge_counts(ops, make(ops) as never)).toEqual(counts);
  });
});

describe('build_editor_merge', () => {
  const five_three = [replace(['l1', 'l2', 'l3', 'l4', 'l5'], ['z1', 'z2', 'z3'])];
  const two_four = [replace(['l1', 'l2'], ['z1', 'z2', 'z3', 'z4'])];
  it.each<[string, DiffOperation[], (o: DiffOperation[]) => Map<string, string>, string]>([
    ['5/3 after Accept All New: the 3 new lines, then the last 2 local', five_three, accept_all_new, 'z1\nz2\nz3\nl4\nl5'],
    ['5/3 after Keep All Mine: the 5 local lines', five_three, keep_all_mine, 'l1\nl2\nl3\nl4\nl5'],
    ['2/4 with the defaults: the 2 local lines', two_four, default_merge_choices, 'l1\nl2'],
    ['2/4 after Accept All New: the extra new lines too', two_four, accept_all_new, 'z1\nz2\nz3\nz4'],
    [
      'folded lines are part of the text; skipped inserts and removed deletes are not',
      [equal(10), { type: 'insert', zip_lines: numbered(['i']) }, { type: 'delete', local_lines: numbered(['d']) }],
      keep_all_mine,
      Array.from({ length: 10 }, (_, i) => `line ${i + 1}`).concat('d').join('\n'),
    ],
    ['no lines at all', [], default_merge_choices, ''],
  ])('%s', (_, ops, make, text) => {
    expect(build_editor_merge(ops, make(ops) as never)).toBe(text);
  });

  it('sets only the chosen position of a block', () => {
    const c = choose_side(default_merge_choices(two_four), build_display_rows(two_four, new Set())[3]!, 'right')!;
    expect(build_editor_merge(two_four, c)).toBe('l1\nl2\nz4');
  });

  it('joins lines that ended in CR LF with "\\n" and adds no final break', () => {
    // The diff reports line texts without their endings, whatever they were.
    const ops: DiffOperation[] = [equal(2), replace(['a'], ['b'])];
    const merged = build_editor_merge(ops, keep_all_mine(ops));
    expect(merged).toBe('line 1\nline 2\na');
    expect(merged).not.toMatch(/\r|\n$/);
  });
});

describe('diff_failure_text', () => {
  it.each<[string, string]>([
    ['Binary file - cannot display diff', 'Binary file — cannot display diff. This file will be auto-replaced.'],
    ['BINARY data', 'Binary file — cannot display diff. This file will be auto-replaced.'],
    ['Cannot locate script on server for path: x.lua', 'Failed to load diff: Cannot locate script on server for path: x.lua'],
  ])('%s', (error, text) => {
    expect(diff_failure_text(error)).toBe(text);
  });
});

describe('visible_range', () => {
  it.each<[number, number, number, { start: number; end: number }]>([
    [1000, 0, 440, { start: 0, end: 40 }],
    [1000, 2200, 440, { start: 80, end: 140 }],
    [50, 2200, 440, { start: 10, end: 50 }],
    [0, 0, 440, { start: 0, end: 0 }],
    [1000, -30, 440, { start: 0, end: 40 }],
  ])('%i rows at %i', (count, top, viewport, range) => {
    expect(visible_range(count, top, viewport, 22)).toEqual(range);
  });
});

describe('side_look', () => {
  const ops: DiffOperation[] = [equal(1), replace(['a'], ['b', 'c']), { type: 'insert', zip_lines: numbered(['i']) }, { type: 'delete', local_lines: numbered(['d']) }];
  const rows = build_display_rows(ops, new Set());
  const look = (i: number, choice: Parameters<typeof side_look>[1]) => {
    const l = side_look(rows[i]!, choice, 'left');
    const r = side_look(rows[i]!, choice, 'right');
    const s = (x: ReturnType<typeof side_look>) =>
      x.kind === 'tinted' ? `${x.fill}${x.faint ? '~' : ''}|${x.edge}${x.faint_edge ? '~' : ''}|${x.check ?? ''}` : x.kind;
    return [s(l), s(r)];
  };
  it.each<[string, number, Parameters<typeof side_look>[1], string[]]>([
    ['equal', 0, undefined, ['plain', 'plain']],
    ['replace kept', 1, 'local', ['ok|ok|ok', 'ok~|ok~|']],
    ['replace taken', 1, 'zip', ['er|er|', 'ok|ok~|ok']],
    ['replace with no local line', 2, 'zip', ['empty', 'ok|ok~|ok']],
    ['insert accepted', 3, 'accept', ['empty', 'ok|ok|ok']],
    ['insert skipped', 3, 'skip', ['empty', 't3|t3|']],
    ['delete kept', 4, 'keep', ['wn|wn|wn', 'empty']],
    ['delete removed', 4, 'remove', ['er|er|', 'empty']],
  ])('%s', (_, i, choice, expected) => {
    expect(look(i, choice)).toEqual(expected);
  });
});
