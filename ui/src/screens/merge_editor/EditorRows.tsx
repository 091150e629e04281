// The diff's rows, drawn only where they are in view so that long files open at once.
import { memo } from 'preact/compat';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { palette } from '../../theme/palette';
import { key_control } from '../../widgets/keys';
import {
  row_choice,
  side_look,
  side_pressed,
  visible_range,
  type DisplayRow,
  type MergeChoices,
  type SideLook,
} from '../../logic/merge_editor';

export const ROW_HEIGHT = 22;
/** Used before layout has given the list a height (and in tests). */
const FALLBACK_VIEWPORT = 800;
const COLUMNS = '44px minmax(0,1fr) 44px minmax(0,1fr)';
export const ROWS_MIN_WIDTH = 720;

interface RowsProps {
  rows: readonly DisplayRow[];
  choices: MergeChoices;
  on_side: (row: DisplayRow, side: 'left' | 'right') => void;
  on_expand: (opIdx: number) => void;
}

export function EditorRows({ rows, choices, on_side, on_expand }: RowsProps) {
  const box = useRef<HTMLDivElement>(null);
  const [scroll_top, set_scroll_top] = useState(0);
  const [viewport, set_viewport] = useState(0);
  useLayoutEffect(() => {
    const element = box.current;
    if (!element) return;
    const measure = () => set_viewport(element.clientHeight);
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  const { start, end } = visible_range(rows.length, scroll_top, viewport || FALLBACK_VIEWPORT, ROW_HEIGHT);
  const shown = rows.slice(start, end);
  return (
    <div
      ref={box}
      data-testid="merge-rows"
      onScroll={(e) => set_scroll_top((e.currentTarget as HTMLDivElement).scrollTop)}
      style={{ flex: 1, minHeight: 0, overflow: 'auto', fontFamily: palette.fm, fontSize: 12 }}
    >
      <div style={{ position: 'relative', height: rows.length * ROW_HEIGHT, minWidth: ROWS_MIN_WIDTH }}>
        <div style={{ position: 'absolute', left: 0, right: 0, top: start * ROW_HEIGHT }}>
          {shown.map((row) =>
            row.type === 'collapse' ? (
              <FoldRow key={`c${row.opIdx}`} count={row.count} opIdx={row.opIdx} on_expand={on_expand} />
            ) : (
              <Row
                key={`${row.opIdx}-${row.lineIdx}`}
                row={row}
                choice={row_choice(choices, row)}
                on_side={on_side}
              />
            ),
          )}
        </div>
      </div>
    </div>
  );
}

const FoldRow = ({ count, opIdx, on_expand }: { count: number; opIdx: number; on_expand: (opIdx: number) => void }) => (
  <div
    data-row="collapse"
    data-focus-inset
    onClick={() => on_expand(opIdx)}
    {...key_control(() => on_expand(opIdx))}
    style={{
      height: ROW_HEIGHT,
      lineHeight: `${ROW_HEIGHT}px`,
      textAlign: 'center',
      color: palette.t2,
      background: palette.bg3,
      cursor: 'pointer',
      fontSize: 11,
    }}
  >
    {`⋯ ${count} unchanged lines `}
    <span style={{ color: palette.t3 }}>— click to expand</span>
  </div>
);

interface RowProps {
  row: Exclude<DisplayRow, { type: 'collapse' }>;
  choice: ReturnType<typeof row_choice>;
  on_side: (row: DisplayRow, side: 'left' | 'right') => void;
}

const Row = memo(function Row({ row, choice, on_side }: RowProps) {
  const changed = row.type !== 'equal';
  const side = (which: 'left' | 'right') => {
    const line = which === 'left' ? row.left : row.right;
    const look = side_look(row, choice, which);
    return [
      <Gutter key={`${which}-n`} num={line?.num} colour={changed ? (which === 'left' ? palette.wn : palette.ok) : palette.t3} />,
      <Cell
        key={`${which}-t`}
        text={line?.text}
        look={look}
        changed={changed}
        pressed={side_pressed(row, choice, which)}
        on_click={changed ? () => on_side(row, which) : undefined}
      />,
    ];
  };
  return (
    <div data-row={row.type} style={{ display: 'grid', gridTemplateColumns: COLUMNS, height: ROW_HEIGHT }}>
      {side('left')}
      {side('right')}
    </div>
  );
});

const Gutter = ({ num, colour }: { num: number | undefined; colour: string }) => (
  <div
    style={{
      textAlign: 'right',
      padding: '0 8px',
      lineHeight: `${ROW_HEIGHT}px`,
      color: colour,
      fontSize: 10,
      background: palette.bg1,
      borderRight: `1px solid ${palette.b0}`,
      userSelect: 'none',
    }}
  >
    {num ?? ''}
  </div>
);

function cell_colours(look: SideLook): { background: string; edge: string } {
  if (look.kind !== 'tinted') return { background: 'transparent', edge: 'transparent' };
  const fill = palette[look.fill];
  return { background: fill + (look.faint ? '0a' : '1f'), edge: look.faint_edge ? `${palette[look.edge]}59` : palette[look.edge] };
}

interface CellProps {
  text: string | undefined;
  look: SideLook;
  changed: boolean;
  /** Whether this side is chosen, when it is a control (Tab reaches it; Enter and Space work it as a click). */
  pressed: boolean | null;
  on_click: (() => void) | undefined;
}

function Cell({ text, look, changed, pressed, on_click }: CellProps) {
  const { background, edge } = cell_colours(look);
  const check = look.kind === 'tinted' ? look.check : null;
  const control = pressed !== null && on_click ? { ...key_control(on_click), 'aria-pressed': pressed, 'data-focus-inset': true } : {};
  return (
    <div
      {...control}
      data-look={look.kind === 'tinted' ? `${look.fill}${look.check ? '-check' : ''}` : look.kind}
      // A line longer than its column is cut; the whole line stays readable as the tooltip.
      title={look.kind === 'empty' || !text ? undefined : text}
      onClick={on_click}
      style={{
        background,
        borderLeft: `3px solid ${edge}`,
        padding: '0 10px',
        lineHeight: `${ROW_HEIGHT}px`,
        whiteSpace: 'pre',
        overflow: 'hidden',
        textOverflow: 'ellipsis',
        color: changed ? palette.t0 : palette.t2,
        cursor: on_click && look.kind !== 'empty' ? 'pointer' : 'default',
      }}
    >
      {check && <span style={{ color: palette[check], marginRight: 6 }}>✓</span>}
      {look.kind === 'empty' ? '' : text}
    </div>
  );
}
