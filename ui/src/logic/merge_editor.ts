// The merge editor's rules: the rows shown for a line diff, their filters, the
// owner's per-line choices and the merged text they make.
import type { DiffOperation, NumberedLine } from '../native/compare_types';

export interface RowSide {
  num: number;
  text: string;
}

export type DisplayRow =
  | { type: 'equal' | 'replace' | 'insert' | 'delete'; left: RowSide | null; right: RowSide | null; opIdx: number; lineIdx: number }
  | { type: 'collapse'; count: number; opIdx: number };

export type LineChoice = 'local' | 'zip' | 'accept' | 'skip' | 'keep' | 'remove';

export type MergeChoices = ReadonlyMap<string, LineChoice>;

/** Unchanged runs longer than this are folded to their first and last lines. */
export const FOLD_ABOVE = 8;
const FOLD_EDGE = 3;

export const position_key = (opIdx: number, lineIdx: number) => `${opIdx}-${lineIdx}`;
export const operation_key = (opIdx: number) => `op-${opIdx}`;

const side = (line: NumberedLine | undefined): RowSide | null => (line ? { num: line.num, text: line.text } : null);

const positions = (op: { local_lines: NumberedLine[]; zip_lines: NumberedLine[] }) =>
  Math.max(op.local_lines.length, op.zip_lines.length);

/** The editor's rows, in diff order, with long unchanged runs folded unless expanded. */
export function build_display_rows(operations: readonly DiffOperation[], expanded: ReadonlySet<number>): DisplayRow[] {
  const rows: DisplayRow[] = [];
  operations.forEach((op, opIdx) => {
    switch (op.type) {
      case 'equal': {
        const lines = op.lines;
        const row = (i: number): DisplayRow => {
          const line = lines[i]!;
          return {
            type: 'equal',
            left: { num: line.local_num, text: line.text },
            right: { num: line.zip_num, text: line.text },
            opIdx,
            lineIdx: i,
          };
        };
        if (lines.length > FOLD_ABOVE && !expanded.has(opIdx)) {
          for (let i = 0; i < FOLD_EDGE; i++) rows.push(row(i));
          rows.push({ type: 'collapse', count: lines.length - 2 * FOLD_EDGE, opIdx });
          for (let i = lines.length - FOLD_EDGE; i < lines.length; i++) rows.push(row(i));
        } else {
          for (let i = 0; i < lines.length; i++) rows.push(row(i));
        }
        break;
      }
      case 'replace':
        for (let i = 0; i < positions(op); i++)
          rows.push({ type: 'replace', left: side(op.local_lines[i]), right: side(op.zip_lines[i]), opIdx, lineIdx: i });
        break;
      case 'insert':
        op.zip_lines.forEach((line, i) => rows.push({ type: 'insert', left: null, right: side(line), opIdx, lineIdx: i }));
        break;
      case 'delete':
        op.local_lines.forEach((line, i) => rows.push({ type: 'delete', left: side(line), right: null, opIdx, lineIdx: i }));
        break;
    }
  });
  return rows;
}

/** "Changes only" drops unchanged and folded rows; a search keeps rows whose text holds it (any case). */
export function filter_rows(rows: readonly DisplayRow[], changes_only: boolean, search: string): DisplayRow[] {
  const needle = search.toLowerCase();
  return rows.filter((row) => {
    if (row.type === 'collapse') return !changes_only && needle === '';
    if (changes_only && row.type === 'equal') return false;
    if (needle === '') return true;
    return (
      (row.left !== null && row.left.text.toLowerCase().includes(needle)) ||
      (row.right !== null && row.right.text.toLowerCase().includes(needle))
    );
  });
}

/** Every choice set to one value per kind of operation. */
function all_choices(
  operations: readonly DiffOperation[],
  values: { replace: LineChoice; insert: LineChoice; delete: LineChoice },
): Map<string, LineChoice> {
  const choices = new Map<string, LineChoice>();
  operations.forEach((op, opIdx) => {
    if (op.type === 'replace') for (let i = 0; i < positions(op); i++) choices.set(position_key(opIdx, i), values.replace);
    else if (op.type === 'insert') choices.set(operation_key(opIdx), values.insert);
    else if (op.type === 'delete') choices.set(operation_key(opIdx), values.delete);
  });
  return choices;
}

/** The choices a file opens with: the installed lines, the new lines added, nothing removed. */
export const default_merge_choices = (operations: readonly DiffOperation[]) =>
  all_choices(operations, { replace: 'local', insert: 'accept', delete: 'keep' });

/** "Accept All New". */
export const accept_all_new = (operations: readonly DiffOperation[]) =>
  all_choices(operations, { replace: 'zip', insert: 'accept', delete: 'remove' });

/** "Keep All Mine". */
export const keep_all_mine = (operations: readonly DiffOperation[]) =>
  all_choices(operations, { replace: 'local', insert: 'skip', delete: 'keep' });

/** The choices after a click on one side of a row; null when the click changes nothing. */
export function choose_side(
  choices: MergeChoices,
  row: DisplayRow,
  clicked: 'left' | 'right',
): Map<string, LineChoice> | null {
  let key: string;
  let value: LineChoice;
  if (row.type === 'replace') {
    key = position_key(row.opIdx, row.lineIdx);
    value = clicked === 'left' ? 'local' : 'zip';
  } else if (row.type === 'delete' && clicked === 'left') {
    key = operation_key(row.opIdx);
    value = choices.get(key) === 'remove' ? 'keep' : 'remove';
  } else if (row.type === 'insert' && clicked === 'right') {
    key = operation_key(row.opIdx);
    value = choices.get(key) === 'skip' ? 'accept' : 'skip';
  } else {
    return null;
  }
  const next = new Map(choices);
  next.set(key, value);
  return next;
}

/**
 * Whether a side of a row is a control, and if so whether its side is the one
 * chosen (a check mark shows there): both sides of a replace row; the local
 * side of a deletion and the archive side of an insertion, which toggle their
 * operation. Null for a side that a click does nothing on.
 */
export function side_pressed(row: DisplayRow, choice: LineChoice | undefined, side: 'left' | 'right'): boolean | null {
  if (row.type === 'replace') return side === 'left' ? choice !== 'zip' : choice === 'zip';
  if (row.type === 'delete') return side === 'left' ? choice !== 'remove' : null;
  if (row.type === 'insert') return side === 'right' ? choice !== 'skip' : null;
  return null;
}

/** The choice that decides a row's look: its position's for a replace, its operation's otherwise. */
export function row_choice(choices: MergeChoices, row: DisplayRow): LineChoice | undefined {
  if (row.type === 'replace') return choices.get(position_key(row.opIdx, row.lineIdx)) ?? 'local';
  if (row.type === 'insert') return choices.get(operation_key(row.opIdx)) ?? 'accept';
  if (row.type === 'delete') return choices.get(operation_key(row.opIdx)) ?? 'keep';
  return undefined;
}

export interface MergeCounts {
  accepting: number;
  keeping: number;
}

/** Each replace position and each insert or delete operation counts once, as accepting or keeping. */
export function merge_counts(operations: readonly DiffOperation[], choices: MergeChoices): MergeCounts {
  let accepting = 0;
  let keeping = 0;
  const tally = (accepts: boolean) => (accepts ? accepting++ : keeping++);
  operations.forEach((op, opIdx) => {
    if (op.type === 'replace') {
      for (let i = 0; i < positions(op); i++) tally(choices.get(position_key(opIdx, i)) === 'zip');
    } else if (op.type === 'insert') {
      tally(choices.get(operation_key(opIdx)) === 'accept');
    } else if (op.type === 'delete') {
      tally(choices.get(operation_key(opIdx)) === 'remove');
    }
  });
  return { accepting, keeping };
}

/** The merged text: the chosen lines joined with "\n", with no line break after the last. */
export function build_editor_merge(operations: readonly DiffOperation[], choices: MergeChoices): string {
  const out: string[] = [];
  operations.forEach((op, opIdx) => {
    switch (op.type) {
      case 'equal':
        for (const line of op.lines) out.push(line.text);
        break;
      case 'replace':
        for (let i = 0; i < positions(op); i++) {
          const c = choices.get(position_key(opIdx, i)) ?? 'local';
          const local = op.local_lines[i];
          const zip = op.zip_lines[i];
          if (c === 'local' && local) out.push(local.text);
          else if (c === 'zip' && zip) out.push(zip.text);
          else if (local) out.push(local.text);
        }
        break;
      case 'insert':
        if (choices.get(operation_key(opIdx)) !== 'skip') for (const line of op.zip_lines) out.push(line.text);
        break;
      case 'delete':
        if (choices.get(operation_key(opIdx)) !== 'remove') for (const line of op.local_lines) out.push(line.text);
        break;
    }
  });
  return out.join('\n');
}

export const BINARY_DIFF_TEXT = 'Binary file — cannot display diff. This file will be auto-replaced.';

/** The banner text for a diff that could not be loaded. */
export function diff_failure_text(error: string): string {
  return error.toLowerCase().includes('binary') ? BINARY_DIFF_TEXT : `Failed to load diff: ${error}`;
}

/** The rows to draw for a scroll position: only those in view, plus a margin. */
export function visible_range(
  row_count: number,
  scroll_top: number,
  viewport: number,
  row_height: number,
  overscan = 20,
): { start: number; end: number } {
  const first = Math.floor(Math.max(0, scroll_top) / row_height);
  const shown = Math.ceil(Math.max(0, viewport) / row_height);
  // A scroll position left over from a longer list shows the list's last page.
  const start = Math.max(0, Math.min(first - overscan, row_count - shown - overscan));
  return { start, end: Math.min(row_count, Math.max(first, start) + shown + overscan) };
}

/** How one side of a row is drawn: empty, plain, or tinted with an edge and maybe a check mark. */
export type SideLook =
  | { kind: 'empty' }
  | { kind: 'plain' }
  | { kind: 'tinted'; fill: 'ok' | 'er' | 'wn' | 't3'; faint: boolean; edge: 'ok' | 'er' | 'wn' | 't3'; faint_edge: boolean; check: 'ok' | 'wn' | null };

const tinted = (
  fill: 'ok' | 'er' | 'wn' | 't3',
  edge = fill,
  { faint = false, faint_edge = false, check = null as 'ok' | 'wn' | null } = {},
): SideLook => ({ kind: 'tinted', fill, faint, edge, faint_edge, check });

/** The look of a row's side for its type and choice. */
export function side_look(row: DisplayRow, choice: LineChoice | undefined, side: 'left' | 'right'): SideLook {
  if (row.type === 'equal' || row.type === 'collapse') return { kind: 'plain' };
  if ((side === 'left' ? row.left : row.right) === null) return { kind: 'empty' };
  if (row.type === 'replace') {
    if (choice === 'zip')
      return side === 'left' ? tinted('er') : tinted('ok', 'ok', { faint_edge: true, check: 'ok' });
    return side === 'left' ? tinted('ok', 'ok', { check: 'ok' }) : tinted('ok', 'ok', { faint: true, faint_edge: true });
  }
  if (row.type === 'insert') return choice === 'skip' ? tinted('t3') : tinted('ok', 'ok', { check: 'ok' });
  return choice === 'remove' ? tinted('er') : tinted('wn', 'wn', { check: 'wn' });
}
