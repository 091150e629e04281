// A long list drawn in blocks of rows: only the blocks near the visible part
// of the nearest scrolling area (an ancestor, or the list's own box) are real
// rows, the others are empty space of their last measured (or estimated)
// height. The list's place in its scrolling area is read on every scroll,
// resize and render, so content above it may grow or shrink.
import type { ComponentChildren } from 'preact';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { ROWS_PER_BLOCK, block_count, block_rows, blocks_in_view } from '../logic/row_window';

export interface WindowedRowsProps {
  /** The number of rows. */
  count: number;
  /** Height of one row before it is measured, in pixels. */
  estimate: number;
  /** How far beyond the visible part rows are still drawn, in pixels. */
  overscan?: number;
  /** Rows per block: fewer for rows that cost more to draw. */
  per_block?: number;
  /** The rows [start, end) of one block, drawn afresh on each render (memoised rows keep that cheap). */
  block: (start: number, end: number) => ComponentChildren;
}

const DEFAULT_OVERSCAN = 600;
/** The visible height assumed before the list is laid out. */
const FIRST_VIEW = 800;

function scroller_of(element: HTMLElement): HTMLElement | null {
  for (let e: HTMLElement | null = element.parentElement; e; e = e.parentElement) {
    const overflow = getComputedStyle(e).overflowY;
    if (overflow === 'auto' || overflow === 'scroll') return e;
  }
  return null;
}

/** The visible span of the scrolling area, from the top of the list. */
function span_of(list: HTMLElement, area: HTMLElement | null): [number, number] {
  if (!area) return [0, window.innerHeight];
  const top = area.getBoundingClientRect().top + area.clientTop - list.getBoundingClientRect().top;
  return [top, area.clientHeight];
}

export function WindowedRows({ count, estimate, overscan = DEFAULT_OVERSCAN, per_block = ROWS_PER_BLOCK, block }: WindowedRowsProps) {
  const list = useRef<HTMLDivElement>(null);
  const area = useRef<HTMLElement | null>(null);
  const heights = useRef<number[]>([]);
  const frame = useRef(0);

  const blocks = block_count(count, per_block);
  if (heights.current.length !== blocks) {
    const kept = heights.current;
    heights.current = Array.from({ length: blocks }, (_, b) => {
      const [start, end] = block_rows(b, count, per_block);
      // A full block keeps its measured height when rows are added at the end.
      return b < kept.length - 1 ? kept[b]! : (end - start) * estimate;
    });
  }
  const [range, set_range] = useState<[number, number]>(() => blocks_in_view(heights.current, 0, FIRST_VIEW, overscan));

  const update = () => {
    const element = list.current;
    if (!element) return;
    const [top, view] = span_of(element, area.current);
    const next = blocks_in_view(heights.current, top, view, overscan);
    set_range((shown) => (shown[0] === next[0] && shown[1] === next[1] ? shown : next));
  };

  // Measure the drawn blocks, then check that the right ones are drawn.
  useLayoutEffect(() => {
    for (const el of list.current?.querySelectorAll<HTMLElement>(':scope > [data-block]') ?? []) {
      const measured = el.offsetHeight;
      if (measured > 0) heights.current[Number(el.dataset.block)] = measured;
    }
    update();
  });

  useEffect(() => {
    const element = list.current;
    if (!element) return;
    area.current = scroller_of(element);
    const target: HTMLElement | Window = area.current ?? window;
    const on_move = () => {
      if (frame.current) return;
      frame.current = requestAnimationFrame(() => {
        frame.current = 0;
        update();
      });
    };
    target.addEventListener('scroll', on_move, { passive: true });
    window.addEventListener('resize', on_move);
    update();
    return () => {
      target.removeEventListener('scroll', on_move);
      window.removeEventListener('resize', on_move);
      if (frame.current) cancelAnimationFrame(frame.current);
      frame.current = 0;
    };
  }, []);

  const [first, last] = range;
  const parts = [];
  for (let b = 0; b < blocks; b++) {
    if (b < first || b > last) {
      parts.push(<div key={`gap${b}`} style={{ height: heights.current[b] }} />);
      continue;
    }
    const [start, end] = block_rows(b, count, per_block);
    parts.push(
      <div key={`b${b}`} data-block={b}>
        {block(start, end)}
      </div>,
    );
  }
  return <div ref={list}>{parts}</div>;
}
