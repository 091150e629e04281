import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TOUR_DONE_KEY } from '../../logic/tour_flag';
import { tutorial_steps } from '../../logic/tutorial_steps';
import type { ScreenId } from '../types';
import { TutorialOverlay } from './TutorialOverlay';

const STEPS = tutorial_steps('portal.example');

const settle = (ms = 0) => act(async () => {
  await vi.advanceTimersByTimeAsync(ms);
});
/** One animation frame and the mount delay. */
const measured = () => settle(120);

/** Puts an element with `id` at the given viewport rectangle. */
function place_target(id: string, x: number, y: number, width: number, height: number) {
  const element = document.createElement('div');
  element.id = id;
  element.getBoundingClientRect = () => ({ x, y, left: x, top: y, width, height, right: x + width, bottom: y + height, toJSON: () => ({}) });
  document.body.appendChild(element);
  return element;
}

function mount() {
  const navigate = vi.fn<(id: ScreenId) => void>();
  const onDone = vi.fn();
  const view = render(<TutorialOverlay navigate={navigate} onDone={onDone} steps={STEPS} />);
  return { ...view, navigate, onDone };
}

const style_of = (id: string) => {
  const s = (document.getElementById(id) as HTMLElement).style;
  return [s.left, s.top, s.width, s.height].join(' ');
};
const header = () => screen.getByText(/^Step \d of \d$/).textContent;
const next = () => fireEvent.click(screen.getByText(/^(Next →|Finish ✓)$/));

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'requestAnimationFrame', 'Date'] });
  localStorage.clear();
  Object.defineProperty(window, 'innerWidth', { value: 1200, configurable: true });
  Object.defineProperty(window, 'innerHeight', { value: 800, configurable: true });
});
afterEach(() => {
  cleanup();
  document.body.innerHTML = '';
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('finishing the tour', () => {
  it('skipping from the welcome card stores "1" and closes', () => {
    const { onDone, navigate } = mount();
    expect(screen.getByText("Let's Go →")).toBeTruthy();
    fireEvent.click(screen.getByText('Skip tutorial'));
    expect(localStorage.getItem(TOUR_DONE_KEY)).toBe('1');
    expect(onDone).toHaveBeenCalledOnce();
    expect(navigate).not.toHaveBeenCalled();
  });

  it.each([1, 3, 7])('skipping from step %i stores "1" and closes', async (step) => {
    const { onDone } = mount();
    fireEvent.click(screen.getByText("Let's Go →"));
    for (let i = 1; i < step; ++i) next();
    await measured();
    fireEvent.click(screen.getByText('Skip'));
    expect(localStorage.getItem(TOUR_DONE_KEY)).toBe('1');
    expect(onDone).toHaveBeenCalledOnce();
  });

  it('walks the steps in order; "Finish ✓" leads to the completion card without storing', async () => {
    const { navigate, onDone } = mount();
    fireEvent.click(screen.getByText("Let's Go →"));
    const headers: (string | null)[] = [];
    for (let i = 0; i < STEPS.length; ++i) {
      await measured();
      headers.push(header());
      if (i < STEPS.length - 1) next();
    }
    expect(headers).toEqual(STEPS.map((_, i) => `Step ${i + 1} of 7`));
    expect(navigate.mock.calls.map(([id]) => id)).toEqual(STEPS.map((s) => s.screen));
    expect(screen.getByText('Finish ✓')).toBeTruthy();
    next();
    expect(screen.getByText("You're All Set!")).toBeTruthy();
    expect(localStorage.getItem(TOUR_DONE_KEY)).toBeNull();
    expect(onDone).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText('Start Using Kestravon'));
    expect(localStorage.getItem(TOUR_DONE_KEY)).toBe('1');
    expect(onDone).toHaveBeenCalledOnce();
  });

  it.each<[string, number, string]>([
    ['the welcome card', 0, "Let's Go →"],
    ['the first step', 1, 'Next →'],
    ['the last step', 7, 'Finish ✓'],
    ['the completion card', 8, 'Start Using Kestravon'],
  ])('%s is a modal dialog named by its title that holds the focus; Escape skips', async (_, steps, first) => {
    const { onDone } = mount();
    if (steps > 0) fireEvent.click(screen.getByText("Let's Go →"));
    for (let i = 1; i < steps; ++i) next();
    await measured();
    const dialog = screen.getByRole('dialog');
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    expect(document.getElementById(dialog.getAttribute('aria-labelledby')!)!.textContent).toBe(
      steps === 0 ? 'Kestravon' : steps === 8 ? "You're All Set!" : STEPS[steps - 1]!.title,
    );
    expect(document.activeElement!.textContent).toBe(first);
    const inside = new Set<Element | null>();
    for (let i = 0; i < 6; ++i) {
      fireEvent.keyDown(document.activeElement!, { key: 'Tab', shiftKey: i % 2 === 1 && i > 3 });
      inside.add(document.activeElement);
    }
    for (const element of inside) expect(dialog.contains(element)).toBe(true);
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(localStorage.getItem(TOUR_DONE_KEY)).toBe('1');
    expect(onDone).toHaveBeenCalledOnce();
  });

  it('closes when the storage cannot be written', () => {
    vi.spyOn(window, 'localStorage', 'get').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    const { onDone } = mount();
    fireEvent.click(screen.getByText('Skip tutorial'));
    expect(onDone).toHaveBeenCalledOnce();
  });
});

describe('the step card', () => {
  it('offers "Back" from the second step on, and it goes back', async () => {
    const { navigate } = mount();
    fireEvent.click(screen.getByText("Let's Go →"));
    expect(screen.queryByText('Back')).toBeNull();
    next();
    fireEvent.click(screen.getByText('Back'));
    await measured();
    expect(header()).toBe('Step 1 of 7');
    expect(navigate.mock.calls.map(([id]) => id)).toEqual(['settings', 'dash', 'settings']);
  });

  it('shows the body as markup and the tip in its box', () => {
    mount();
    fireEvent.click(screen.getByText("Let's Go →"));
    expect(screen.getByText('resources').tagName).toBe('CODE');
    expect(screen.getByText(/^💡 Usually inside your txData directory/)).toBeTruthy();
  });

  it('marks earlier steps done, the current one, and the ones ahead', () => {
    const { container } = mount();
    fireEvent.click(screen.getByText("Let's Go →"));
    next();
    next();
    const marks = [...container.querySelectorAll('[data-mark]')].map((m) => m.getAttribute('data-mark'));
    expect(marks).toEqual(['done', 'done', 'current', 'ahead', 'ahead', 'ahead', 'ahead']);
  });
});

describe('lighting the target', () => {
  it('lights the element and puts the card at its right once the screen has mounted', async () => {
    place_target('tut-serverpath', 10, 150, 180, 36);
    mount();
    fireEvent.click(screen.getByText("Let's Go →"));
    await settle(50);
    expect(style_of('kv-tour-frame')).toBe('0px 0px 0px 0px');
    await measured();
    expect(style_of('kv-tour-frame')).toBe('0px 140px 200px 56px');
    expect(style_of('kv-tour-hole')).toBe('0px 140px 200px 56px');
    const card = (document.getElementById('kv-tour-card') as HTMLElement).style;
    expect([card.left, card.top]).toEqual(['210px', '150px']);
  });

  it('keeps the previous places when the next target is missing', async () => {
    place_target('tut-serverpath', 10, 150, 180, 36);
    mount();
    fireEvent.click(screen.getByText("Let's Go →"));
    await measured();
    next();
    await measured();
    expect(header()).toBe('Step 2 of 7');
    expect(style_of('kv-tour-frame')).toBe('0px 140px 200px 56px');
    const card = (document.getElementById('kv-tour-card') as HTMLElement).style;
    expect([card.left, card.top]).toEqual(['210px', '150px']);
  });

  it.each([
    ['lights an element its screen draws after loading', 1000, '0px 140px 200px 56px'],
    ['gives up on an element that comes too late', 2500, '0px 0px 0px 0px'],
  ])('%s', async (_, late_ms, frame) => {
    mount();
    fireEvent.click(screen.getByText("Let's Go →"));
    await settle(late_ms);
    place_target('tut-serverpath', 10, 150, 180, 36);
    await settle(200);
    expect(style_of('kv-tour-frame')).toBe(frame);
  });

  it('a quick second click wins over the first step still waiting', async () => {
    place_target('tut-serverpath', 10, 150, 180, 36);
    place_target('tut-rescan', 224, 100, 952, 60);
    mount();
    fireEvent.click(screen.getByText("Let's Go →"));
    next();
    await measured();
    expect(style_of('kv-tour-frame')).toBe('214px 90px 972px 80px');
  });

  it('does not follow a resize until the next step', async () => {
    place_target('tut-serverpath', 10, 150, 180, 36);
    const rescan = place_target('tut-rescan', 224, 100, 952, 60);
    mount();
    fireEvent.click(screen.getByText("Let's Go →"));
    await measured();
    rescan.getBoundingClientRect = () => ({ x: 0, y: 0, left: 0, top: 0, width: 1, height: 1, right: 1, bottom: 1, toJSON: () => ({}) });
    Object.defineProperty(window, 'innerWidth', { value: 900, configurable: true });
    window.dispatchEvent(new Event('resize'));
    await measured();
    expect(style_of('kv-tour-frame')).toBe('0px 140px 200px 56px');
  });
});
