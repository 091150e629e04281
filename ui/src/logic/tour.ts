// The first-run tour's rules: where the lit rectangle and the step card go,
// how Back / Next move through the steps, and how finishing is recorded.
import { TOUR_DONE_KEY } from './tour_flag';

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface Point {
  x: number;
  y: number;
}

export interface Viewport {
  width: number;
  height: number;
}

export const EMPTY_RECT: Rect = { x: 0, y: 0, width: 0, height: 0 };
export const CARD_WIDTH = 370;
/** The card's height to place by before it has been rendered. */
export const UNMEASURED_CARD_HEIGHT = 320;
const LIT_MARGIN = 10;
const GAP_RIGHT = 20;
const GAP_BELOW = 16;
const EDGE = 20;
/** Below placement keeps the card off the sidebar and 20 px from the right edge. */
const MIN_BELOW_X = 210;
const MAX_BELOW_X_INSET = CARD_WIDTH + EDGE;
const MIN_Y = 50;

/** The element's rectangle grown by the lit margin on every side. */
export function lit_rect(element: Rect): Rect {
  return {
    x: element.x - LIT_MARGIN,
    y: element.y - LIT_MARGIN,
    width: element.width + 2 * LIT_MARGIN,
    height: element.height + 2 * LIT_MARGIN,
  };
}

/**
 * The card's top-left corner for an element: at its right when the card fits
 * there, else below it with x kept between the sidebar and the right edge;
 * y kept inside the window but never above 50. `card_height` is null until
 * the card has been rendered.
 */
export function card_place(element: Rect, viewport: Viewport, card_height: number | null): Point {
  let x = element.x + element.width + GAP_RIGHT;
  let y = element.y;
  if (x + CARD_WIDTH > viewport.width - EDGE) {
    x = element.x + element.width / 2 - CARD_WIDTH / 2;
    y = element.y + element.height + GAP_BELOW;
    x = Math.min(Math.max(x, MIN_BELOW_X), viewport.width - MAX_BELOW_X_INSET);
  }
  const height = card_height ?? UNMEASURED_CARD_HEIGHT;
  // The lower bound wins when the window is too short for both.
  y = Math.max(Math.min(y, viewport.height - height - EDGE), MIN_Y);
  return { x, y };
}

export type TourMove = { kind: 'none' } | { kind: 'complete' } | { kind: 'show'; index: number };

/** Where a move by `delta` from step `index` of `count` leads. */
export function tour_move(index: number, delta: number, count: number): TourMove {
  const next = index + delta;
  if (next < 0) return { kind: 'none' };
  if (next >= count) return { kind: 'complete' };
  return { kind: 'show', index: next };
}

/** Records the tour as done; a storage that fails is left as it is. */
export function record_tour_done(storage: () => Storage | null | undefined): void {
  try {
    storage()?.setItem(TOUR_DONE_KEY, '1');
  } catch {
    // Storage disabled or full: the tour shows again on the next start.
  }
}

/** Text made safe to splice into markup. */
export function escape_html(text: string): string {
  return text
    .replaceAll('&', '&amp;')
    .replaceAll('<', '&lt;')
    .replaceAll('>', '&gt;')
    .replaceAll('"', '&quot;')
    .replaceAll("'", '&#39;');
}
