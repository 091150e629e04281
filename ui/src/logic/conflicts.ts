// The Conflicts screen's rules: its own position-by-position comparison of the
// two texts of a conflict file, the merged text built from the owner's
// choices, the Shift range, and what stays open after a conflict is settled.

/** Which side a difference takes: the local line or the developer's. */
export type Side = 'mine' | 'theirs';

/** The owner's choices of one conflict, indexed by difference number. */
export type Choices = readonly (Side | undefined)[];

export interface ComparisonRow {
  local: string;
  theirs: string;
  /** The difference number, or -1 when the two texts are equal here. */
  diff: number;
}

export interface PositionalComparison {
  rows: ComparisonRow[];
  diff_count: number;
}

/** The texts the core puts in place of a file it could not read as text. */
export const MISSING_ORIGINAL = '(original file not found)';
export const UNREADABLE = '(binary or unreadable)';

/** Lines split at every "\n": a "\r" stays in its line, a final "\n" gives a last empty line. */
export const split_lines = (text: string): string[] => text.split('\n');

/** Position by position; a line missing on one side counts as the empty text. */
export function compare_positions(original: string, developer: string): PositionalComparison {
  const local = split_lines(original);
  const theirs = split_lines(developer);
  const length = Math.max(local.length, theirs.length);
  const rows: ComparisonRow[] = new Array(length);
  let diff_count = 0;
  for (let i = 0; i < length; i++) {
    const a = local[i] ?? '';
    const b = theirs[i] ?? '';
    rows[i] = { local: a, theirs: b, diff: a === b ? -1 : diff_count++ };
  }
  return { rows, diff_count };
}

/** The merged text: equal lines as they are, each difference from its chosen side ("mine" when unchosen). */
export function build_conflict_merge(comparison: PositionalComparison, choices: Choices): string {
  return comparison.rows
    .map((row) => (row.diff >= 0 && choices[row.diff] === 'theirs' ? row.theirs : row.local))
    .join('\n');
}

/** Every difference of a conflict set to one side. */
export const all_choices = (diff_count: number, side: Side): Side[] => new Array<Side>(diff_count).fill(side);

export interface Anchor {
  conflict: number;
  diff: number;
}

/**
 * A click on a difference's cell. With Shift and an anchor in the same
 * conflict, every difference between the two (both included, either
 * direction) takes the clicked side; otherwise only the clicked one. The
 * clicked difference becomes the anchor.
 */
export function click_choice(
  choices: Choices,
  anchor: Anchor | null,
  at: Anchor,
  side: Side,
  shift: boolean,
): { choices: Side[]; anchor: Anchor } {
  const next = Array.from(choices, (c) => c ?? 'mine');
  let [from, to] = [at.diff, at.diff];
  if (shift && anchor !== null && anchor.conflict === at.conflict) {
    from = Math.min(anchor.diff, at.diff);
    to = Math.max(anchor.diff, at.diff);
  }
  for (let d = from; d <= to; d++) next[d] = side;
  return { choices: next, anchor: at };
}

export function choice_counts(choices: Choices): { mine: number; theirs: number } {
  let mine = 0;
  let theirs = 0;
  for (const c of choices) {
    if (c === 'mine') mine++;
    else if (c === 'theirs') theirs++;
  }
  return { mine, theirs };
}

/**
 * The open block after a settle and reload: when the open one was the last of
 * the list (or beyond), the one before it opens, so the new last one is open.
 */
export function open_after_settle(open: number, count_before: number): number {
  return open >= count_before - 1 ? Math.max(0, open - 1) : open;
}

/** A block header click: opens the block, or closes it when it is the open one. */
export const toggle_open = (open: number, index: number): number => (open === index ? -1 : index);

const plural = (n: number, word: string): string => `${n} ${word}${n === 1 ? '' : 's'}`;

export const review_count_text = (n: number): string => `${plural(n, 'config file')} need manual review`;

export const diff_count_text = (n: number): string => plural(n, 'diff');

/**
 * Why a line merge is not offered for an entry, or null when it is: the core
 * sent a placeholder in place of a text, and a placeholder must never be
 * written into a file.
 */
export function merge_blocked_reason(entry: { original_content: string; new_content: string }): string | null {
  const placeholder = (text: string) => text === MISSING_ORIGINAL || text === UNREADABLE;
  if (entry.original_content === MISSING_ORIGINAL) {
    return 'Your file no longer exists, so there is nothing to merge — use Accept New or Keep Mine.';
  }
  if (placeholder(entry.original_content) || placeholder(entry.new_content)) {
    return 'One of the two files is binary or not UTF-8 text, so it cannot be merged line by line — use Accept New or Keep Mine.';
  }
  return null;
}
