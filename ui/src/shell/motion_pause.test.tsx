import { act, cleanup, render } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MOTION_IDLE_MS } from '../logic/motion';
import { useMotionPaused } from './motion_pause';

function Probe({ id }: { id: string }) {
  return <div data-testid={id} data-paused={useMotionPaused() ? '' : undefined} />;
}

const paused = (id = 'a') => document.querySelector(`[data-testid=${id}]`)!.hasAttribute('data-paused');

function set_visibility(state: 'visible' | 'hidden') {
  Object.defineProperty(document, 'visibilityState', { value: state, configurable: true });
  document.dispatchEvent(new Event('visibilitychange'));
}

describe('decorative motion pause', () => {
  let focused: boolean;
  beforeEach(() => {
    vi.useFakeTimers();
    focused = true;
    vi.spyOn(document, 'hasFocus').mockImplementation(() => focused);
  });
  afterEach(() => {
    cleanup();
    set_visibility('visible');
    vi.restoreAllMocks();
    vi.useRealTimers();
  });

  const focus = (on: boolean) => act(() => {
    focused = on;
    window.dispatchEvent(new Event(on ? 'focus' : 'blur'));
  });

  it('runs after start, rests after the idle time without input, and input starts it again', () => {
    render(<Probe id="a" />);
    expect(paused()).toBe(false);
    act(() => { vi.advanceTimersByTime(MOTION_IDLE_MS - 1); });
    expect(paused()).toBe(false);
    act(() => { vi.advanceTimersByTime(1); });
    expect(paused()).toBe(true);
    act(() => { window.dispatchEvent(new Event('pointermove')); });
    expect(paused()).toBe(false);
  });

  it.each(['pointermove', 'pointerdown', 'keydown', 'wheel', 'touchstart'])('%s puts the idle time off', (input) => {
    render(<Probe id="a" />);
    act(() => { vi.advanceTimersByTime(MOTION_IDLE_MS - 1000); });
    act(() => { window.dispatchEvent(new Event(input)); });
    act(() => { vi.advanceTimersByTime(MOTION_IDLE_MS - 1); });
    expect(paused()).toBe(false);
    act(() => { vi.advanceTimersByTime(1); });
    expect(paused()).toBe(true);
  });

  it('rests while the window is unfocused, whatever the input, and runs again on focus', () => {
    render(<Probe id="a" />);
    focus(false);
    expect(paused()).toBe(true);
    act(() => { window.dispatchEvent(new Event('pointermove')); });
    expect(paused()).toBe(true);
    focus(true);
    expect(paused()).toBe(false);
    // Focus counts as the owner coming back: the idle time starts again.
    act(() => { vi.advanceTimersByTime(MOTION_IDLE_MS - 1); });
    expect(paused()).toBe(false);
  });

  it('rests while the page is hidden and starts paused when it is', () => {
    set_visibility('hidden');
    render(<Probe id="a" />);
    expect(paused()).toBe(true);
    act(() => { set_visibility('visible'); });
    expect(paused()).toBe(false);
  });

  it('tells every user, also one that comes while the motion rests, and stops listening after the last', () => {
    const remove = vi.spyOn(window, 'removeEventListener');
    const first = render(<Probe id="a" />);
    act(() => { vi.advanceTimersByTime(MOTION_IDLE_MS); });
    const second = render(<Probe id="b" />);
    expect([paused('a'), paused('b')]).toEqual([true, true]);
    act(() => { window.dispatchEvent(new Event('keydown')); });
    expect([paused('a'), paused('b')]).toEqual([false, false]);
    first.unmount();
    expect(remove).not.toHaveBeenCalled();
    second.unmount();
    expect(remove.mock.calls.map(([name]) => name)).toContain('pointermove');
    expect(vi.getTimerCount()).toBe(0);
  });
});
