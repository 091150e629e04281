import { describe, expect, it } from 'vitest';
import {
  MISSING_ORIGINAL,
  UNREADABLE,
  all_choices,
  build_conflict_merge,
  choice_counts,
  click_choice,
  compare_positions,
  diff_count_text,
  merge_blocked_reason,
  open_after_settle,
  review_count_text,
  toggle_open,
  type Choices,
  type Side,
} from './conflicts';

const diffs_at = (original: string, developer: string) =>
  compare_positions(original, developer).rows.flatMap((row, i) => (row.diff >= 0 ? [i] : []));

describe('compare_positions', () => {
  it.each<[string, string, string, number[]]>([
    ['[a, b] against [a, b, c]', 'a\nb', 'a\nb\nc', [2]],
    ['[a, b, c] against [a, b]', 'a\nb\nc', 'a\nb', [2]],
    ['texts that differ only in a final "\\n"', 'a\nb\n', 'a\nb', []],
    ['the other side ending in "\\n"', 'a\nb', 'a\nb\n', []],
    ['CR LF against LF, last line without ending', 'a\r\nb\r\nc', 'a\nb\nc', [0, 1]],
    ['CR LF against LF, both ending', 'a\r\nb\r\n', 'a\nb\n', [0, 1]],
    ['two empty texts', '', '', []],
    ['an empty text against one line', '', 'x', [0]],
    ['an inserted line shifts every later position', 'a\nb\nc', 'a\nx\nb\nc', [1, 2, 3]],
  ])('%s', (_, original, developer, positions) => {
    expect(diffs_at(original, developer)).toEqual(positions);
  });

  it('numbers the differences in position order and pads the shorter side', () => {
    const { rows, diff_count } = compare_positions('a\nB\nc\nD', 'a\nb\nc\nd\ne');
    expect(diff_count).toBe(3);
    expect(rows.map((r) => r.diff)).toEqual([-1, 0, -1, 1, 2]);
    expect(rows[4]).toEqual({ local: '', theirs: 'e', diff: 2 });
  });
});

describe('build_conflict_merge', () => {
  it.each<[string, string, string, Choices, string]>([
    ['[a, b] vs [a, b, c], mine at the extra line: an empty last line', 'a\nb', 'a\nb\nc', ['mine'], 'a\nb\n'],
    ['[a, b] vs [a, b, c], theirs', 'a\nb', 'a\nb\nc', ['theirs'], 'a\nb\nc'],
    ['no choices at all counts as mine', 'a\nb', 'a\nb\nc\nd', [], 'a\nb\n\n'],
    ['final "\\n" only on mine', 'a\nb\n', 'a\nb', [], 'a\nb\n'],
    ['final "\\n" only on theirs', 'a\nb', 'a\nb\n', [], 'a\nb\n'],
    ['a longer local side keeps its lines under mine', 'a\nb\nc', 'a', ['mine', 'mine'], 'a\nb\nc'],
    ['a longer local side under theirs leaves empty lines', 'a\nb\nc', 'a', ['theirs', 'theirs'], 'a\n\n'],
    ['CR LF lines taken from mine keep their "\\r"', 'x\r\ny', 'x\ny', ['mine'], 'x\r\ny'],
    ['mixed choices', '1\nA\n3\nB\n5', '1\na\n3\nb\n5', ['theirs', 'mine'], '1\na\n3\nB\n5'],
  ])('%s', (_, original, developer, choices, merged) => {
    expect(build_conflict_merge(compare_positions(original, developer), choices)).toBe(merged);
  });

  it('all mine writes the local text back plus one "\\n" per extra developer line', () => {
    const local = 'k = 1 -- custom\nv = 2';
    const developer = 'k = 1\nv = 3\nw = 4\nz = 5';
    const comparison = compare_positions(local, developer);
    expect(build_conflict_merge(comparison, all_choices(comparison.diff_count, 'mine'))).toBe(`${local}\n\n`);
    expect(build_conflict_merge(comparison, all_choices(comparison.diff_count, 'theirs'))).toBe(developer);
  });
});

describe('click_choice', () => {
  const mine = (n: number): Side[] => all_choices(n, 'mine');

  it('Shift ranges run in both directions, both ends included', () => {
    const first = click_choice(mine(8), null, { conflict: 0, diff: 2 }, 'theirs', false);
    expect(first.choices).toEqual(['mine', 'mine', 'theirs', 'mine', 'mine', 'mine', 'mine', 'mine']);
    const down = click_choice(first.choices, first.anchor, { conflict: 0, diff: 5 }, 'mine', true);
    expect(down.choices).toEqual(mine(8));
    expect(down.anchor).toEqual({ conflict: 0, diff: 5 });
    const up = click_choice(down.choices, down.anchor, { conflict: 0, diff: 1 }, 'theirs', true);
    expect(up.choices).toEqual(['mine', 'theirs', 'theirs', 'theirs', 'theirs', 'theirs', 'mine', 'mine']);
  });

  it.each<[string, { conflict: number; diff: number } | null, boolean, Side[]]>([
    ['Shift with the anchor in another conflict', { conflict: 1, diff: 0 }, true, ['mine', 'mine', 'mine', 'theirs']],
    ['Shift without an anchor', null, true, ['mine', 'mine', 'mine', 'theirs']],
    ['no Shift, anchor in the same conflict', { conflict: 0, diff: 0 }, false, ['mine', 'mine', 'mine', 'theirs']],
    ['Shift on the anchor itself', { conflict: 0, diff: 3 }, true, ['mine', 'mine', 'mine', 'theirs']],
  ])('%s sets only the clicked difference', (_, anchor, shift, expected) => {
    const r = click_choice(mine(4), anchor, { conflict: 0, diff: 3 }, 'theirs', shift);
    expect(r.choices).toEqual(expected);
    expect(r.anchor).toEqual({ conflict: 0, diff: 3 });
  });

  it('leaves the choices it was given untouched', () => {
    const before = mine(3);
    click_choice(before, null, { conflict: 0, diff: 1 }, 'theirs', false);
    expect(before).toEqual(mine(3));
  });
});

describe('counts and texts', () => {
  it.each<[Choices, { mine: number; theirs: number }]>([
    [[], { mine: 0, theirs: 0 }],
    [['mine', 'mine', 'mine'], { mine: 3, theirs: 0 }],
    [['theirs', 'mine', 'theirs'], { mine: 1, theirs: 2 }],
  ])('choice_counts(%j)', (choices, counts) => {
    expect(choice_counts(choices)).toEqual(counts);
  });

  it.each<[number, string, string]>([
    [0, '0 config files need manual review', '0 diffs'],
    [1, '1 config file need manual review', '1 diff'],
    [2, '2 config files need manual review', '2 diffs'],
  ])('%i', (n, review, diffs) => {
    expect(review_count_text(n)).toBe(review);
    expect(diff_count_text(n)).toBe(diffs);
  });
});

describe('the open block', () => {
  it.each<[string, number, number, number]>([
    ['the last of three settled: the new last opens', 2, 3, 1],
    ['the middle of three settled: the same index opens the next', 1, 3, 1],
    ['the first of three settled', 0, 3, 0],
    ['the only one settled', 0, 1, 0],
    ['none open stays none', -1, 3, -1],
  ])('%s', (_, open, before, after) => {
    expect(open_after_settle(open, before)).toBe(after);
  });

  it('a header click opens its block or closes the open one', () => {
    expect(toggle_open(0, 2)).toBe(2);
    expect(toggle_open(2, 2)).toBe(-1);
    expect(toggle_open(-1, 0)).toBe(0);
  });
});

describe('merge_blocked_reason', () => {
  it.each<[string, string, string, RegExp | null]>([
    ['two texts', 'a', 'b', null],
    ['a missing local file', MISSING_ORIGINAL, 'b', /no longer exists/],
    ['a binary local file', UNREADABLE, 'b', /binary or not UTF-8/],
    ['a binary conflict file', 'a', UNREADABLE, /binary or not UTF-8/],
    ['a placeholder inside a longer text is text', `x ${UNREADABLE}`, 'b', null],
  ])('%s', (_, original_content, new_content, reason) => {
    const got = merge_blocked_reason({ original_content, new_content });
    if (reason === null) expect(got).toBeNull();
    else expect(got).toMatch(reason);
  });
});
