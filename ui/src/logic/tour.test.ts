import { describe, expect, it } from 'vitest';
import {
  CARD_WIDTH, card_place, escape_html, lit_rect, record_tour_done, tour_move, type Rect,
} from './tour';
import { TOUR_DONE_KEY } from './tour_flag';
import { tutorial_steps } from './tutorial_steps';

const rect = (x: number, y: number, width: number, height: number): Rect => ({ x, y, width, height });
const WIDE = { width: 1200, height: 800 };
const SMALL = { width: 900, height: 600 };

describe('lit rectangle', () => {
  it('grows the element by 10 px on every side', () => {
    expect(lit_rect(rect(10, 120, 180, 36))).toEqual(rect(0, 110, 200, 56));
  });
});

describe('card placement', () => {
  it.each([
    // A sidebar item: the card to its right, level with it.
    ['sidebar item at 1200 wide', rect(10, 150, 180, 36), WIDE, 240, { x: 210, y: 150 }],
    // 790 + 20 + 370 = 1180 = width - 20: still to the right, x unclamped.
    ['right edge just fits', rect(300, 100, 490, 40), WIDE, 240, { x: 810, y: 100 }],
    ['right edge one past', rect(300, 100, 491, 40), WIDE, 240, { x: 360.5, y: 156 }],
    // Wide row: below, centred under it.
    ['wide row, centred below', rect(224, 120, 952, 90), WIDE, 240, { x: 515, y: 226 }],
    // Near the right edge: below, x clamped to width - 390.
    ['near the right edge', rect(1000, 60, 176, 40), WIDE, 240, { x: 810, y: 116 }],
    ['near the right edge, 900 wide', rect(700, 60, 176, 40), SMALL, 240, { x: 510, y: 116 }],
    // Centred under the element it would cover the sidebar: x kept at 210.
    ['clamped to 210, 900 wide', rect(0, 60, 520, 40), SMALL, 240, { x: 210, y: 116 }],
    ['clamped to 210, 700 wide', rect(210, 60, 300, 40), { width: 700, height: 800 }, 240, { x: 210, y: 116 }],
    // Near the bottom: moved up to end 20 px above the edge.
    ['near the bottom', rect(10, 700, 180, 36), WIDE, 240, { x: 210, y: 540 }],
    // Not rendered yet: placed by 320 px.
    ['near the bottom, unmeasured', rect(10, 700, 180, 36), WIDE, null, { x: 210, y: 460 }],
    // Never above 50, even when the card cannot fit.
    ['never above 50', rect(10, 500, 180, 36), SMALL, 700, { x: 210, y: 50 }],
    ['near the top', rect(10, 0, 180, 36), WIDE, 240, { x: 210, y: 50 }],
  ])('%s', (_, element, viewport, height, expected) => {
    expect(card_place(element, viewport, height)).toEqual(expected);
  });

  it('a card at the right never crosses the window edge minus 20', () => {
    for (let right = 0; right <= 1200; right += 7) {
      const { x } = card_place(rect(right - 50, 100, 50, 40), WIDE, 240);
      if (x === right + 20) expect(x + CARD_WIDTH).toBeLessThanOrEqual(WIDE.width - 20);
      else expect(x).toBeGreaterThanOrEqual(210);
    }
  });
});

describe('moving through the steps', () => {
  it.each([
    ['back from the first', 0, -1, { kind: 'none' }],
    ['next from the first', 0, 1, { kind: 'show', index: 1 }],
    ['back from the second', 1, -1, { kind: 'show', index: 0 }],
    ['next on the last', 6, 1, { kind: 'complete' }],
    ['past the end', 7, 1, { kind: 'complete' }],
  ])('%s', (_, index, delta, expected) => {
    expect(tour_move(index, delta, 7)).toEqual(expected);
  });
});

describe('recording the tour as done', () => {
  it('stores "1" under the key', () => {
    localStorage.removeItem(TOUR_DONE_KEY);
    record_tour_done(() => localStorage);
    expect(localStorage.getItem(TOUR_DONE_KEY)).toBe('1');
  });

  it.each([
    ['a storage that refuses writes', () => ({ setItem: () => { throw new DOMException('full', 'QuotaExceededError'); } }) as unknown as Storage],
    ['a storage that cannot be reached', () => { throw new DOMException('denied', 'SecurityError'); }],
    ['no storage', () => null],
  ])('ignores %s', (_, storage) => {
    expect(() => record_tour_done(storage)).not.toThrow();
  });
});

describe('the steps', () => {
  const steps = tutorial_steps('portal.example');

  it('light these elements on these screens, in order', () => {
    expect(steps.map((s) => [s.target, s.screen])).toEqual([
      ['tut-serverpath', 'settings'],
      ['tut-rescan', 'dash'],
      ['tut-stats', 'dash'],
      ['tut-nav-scripts', 'scripts'],
      ['tut-nav-updates', 'updates'],
      ['tut-upload', 'portal'],
      ['tut-nav-backups', 'backups'],
    ]);
    expect(steps.map((s) => s.tip !== undefined)).toEqual([true, true, false, false, true, false, true]);
  });

  it('name the portal host in the Portal CFX step', () => {
    expect(steps[5].body).toContain('1. Download ZIP from <strong>portal.example</strong><br/>2. Drag & drop it here');
  });

  it.each([
    ['markup', 'evil.example<img src=x onerror=alert(1)>', 'evil.example&lt;img src=x onerror=alert(1)&gt;'],
    ['quotes and ampersands', `a"b'c&d`, 'a&quot;b&#39;c&amp;d'],
  ])('escape %s in the host', (_, host, escaped) => {
    expect(escape_html(host)).toBe(escaped);
    expect(tutorial_steps(host)[5].body).toContain(`<strong>${escaped}</strong>`);
  });
});
