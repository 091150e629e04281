// The rows of a conflict, side by side, in a scrolling area; long files are
// drawn only near the visible part (WindowedRows).
import { memo } from 'preact/compat';
import { useRef } from 'preact/hooks';
import type { ComparisonRow, Side } from '../logic/conflicts';
import { ROWS_PER_BLOCK } from '../logic/row_window';
import { FILL_TINT, palette, tint } from '../theme/palette';
import { WindowedRows } from '../widgets/WindowedRows';

const MAX_HEIGHT = 450;
const ROW_HEIGHT_ESTIMATE = 19;
const OVERSCAN = 600;
export const ROW_COLUMNS = '44px 1fr 44px 1fr';

export interface ConflictRowsProps {
  rows: readonly ComparisonRow[];
  choices: readonly (Side | undefined)[];
  /** Rows are clickable only when the line merge is offered. */
  clickable: boolean;
  onPick: (diff: number, side: Side, shift: boolean) => void;
}

const number_style = (diff: boolean) => ({
  color: diff ? palette.or : palette.t3,
  textAlign: 'right' as const,
  padding: '1px 8px 1px 0',
  userSelect: 'none' as const,
});

function Cell({ text, side, row, choice, clickable }: {
  text: string; side: Side; row: ComparisonRow; choice: Side | undefined; clickable: boolean;
}) {
  const diff = row.diff >= 0;
  const chosen = diff && (choice ?? 'mine') === side;
  const colour = side === 'mine' ? palette.ok : palette.ac;
  const control = diff && clickable;
  return (
    <div
      data-d={control ? row.diff : undefined}
      data-s={control ? side : undefined}
      data-chosen={chosen ? '' : undefined}
      // A difference's cells are controls: Tab reaches them, Enter and Space work them (ConflictRows).
      role={control ? 'button' : undefined}
      tabIndex={control ? 0 : undefined}
      aria-pressed={control ? chosen : undefined}
      data-focus-inset={control ? '' : undefined}
      style={{
        padding: '1px 8px',
        whiteSpace: 'pre-wrap',
        overflowWrap: 'anywhere',
        wordBreak: 'break-word',
        color: !diff ? palette.t2 : chosen ? colour : palette.t3,
        background: chosen ? tint(colour, FILL_TINT) : undefined,
        borderLeft: chosen ? `2px solid ${colour}` : '2px solid transparent',
        cursor: diff && clickable ? 'pointer' : 'default',
        userSelect: diff && clickable ? 'none' : undefined,
      }}
    >
      {chosen && <span style={{ fontSize: 9, marginRight: 4 }}>✓</span>}
      {text === '' ? ' ' : text}
    </div>
  );
}

const Block = memo(function Block({ rows, start, end, choices, clickable }: {
  rows: readonly ComparisonRow[]; start: number; end: number; choices: readonly (Side | undefined)[]; clickable: boolean;
}) {
  const lines = [];
  for (let n = start; n < end; n++) {
    const row = rows[n]!;
    const diff = row.diff >= 0;
    const choice = choices[n - start];
    lines.push(
      <div
        key={n}
        data-row={n}
        style={{
          display: 'grid', gridTemplateColumns: ROW_COLUMNS, lineHeight: '17px',
          background: diff ? tint(palette.or, '0a') : undefined,
        }}
      >
        <div style={number_style(diff)}>{n + 1}</div>
        <Cell text={row.local} side="mine" row={row} choice={choice} clickable={clickable} />
        <div style={number_style(diff)}>{n + 1}</div>
        <Cell text={row.theirs} side="theirs" row={row} choice={choice} clickable={clickable} />
      </div>,
    );
  }
  return <>{lines}</>;
});

/** Each row's choice in one block; the same array as before unless one of them changed. */
function block_choices(
  rows: readonly ComparisonRow[], start: number, end: number,
  choices: readonly (Side | undefined)[], cached: (Side | undefined)[] | undefined,
): (Side | undefined)[] {
  const wanted: (Side | undefined)[] = [];
  for (let n = start; n < end; n++) {
    const diff = rows[n]!.diff;
    wanted.push(diff >= 0 ? choices[diff] : undefined);
  }
  if (cached && cached.length === wanted.length && cached.every((c, i) => c === wanted[i])) return cached;
  return wanted;
}

export function ConflictRows({ rows, choices, clickable, onPick }: ConflictRowsProps) {
  const choice_cache = useRef(new Map<number, (Side | undefined)[]>());

  const on_click = (event: MouseEvent) => {
    const cell = (event.target as Element | null)?.closest<HTMLElement>('[data-d]');
    if (!cell) return;
    onPick(Number(cell.dataset.d), cell.dataset.s as Side, event.shiftKey);
  };
  // Enter and Space on a focused cell choose as a click does; with Shift, as a Shift+Click does.
  const on_key = (event: KeyboardEvent) => {
    const cell = event.target as HTMLElement;
    if ((event.key !== 'Enter' && event.key !== ' ') || event.repeat || cell.dataset?.d === undefined) return;
    event.preventDefault();
    onPick(Number(cell.dataset.d), cell.dataset.s as Side, event.shiftKey);
  };

  // A block's rows are redrawn only when one of their own choices changed.
  const block = (start: number, end: number) => {
    const b = start / ROWS_PER_BLOCK;
    const shown = block_choices(rows, start, end, choices, choice_cache.current.get(b));
    choice_cache.current.set(b, shown);
    return <Block rows={rows} start={start} end={end} choices={shown} clickable={clickable} />;
  };

  return (
    <div
      data-testid="conflict-rows"
      onClick={on_click}
      onKeyDown={on_key}
      style={{ maxHeight: MAX_HEIGHT, overflowY: 'auto', fontFamily: palette.fm, fontSize: 11 }}
    >
      <WindowedRows count={rows.length} estimate={ROW_HEIGHT_ESTIMATE} overscan={OVERSCAN} block={block} />
    </div>
  );
}
