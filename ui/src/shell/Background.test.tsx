import { act, cleanup, render } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { SHARED_STYLE } from '../theme/styles';
import { Background } from './Background';

// The properties each @keyframes rule of the sheet animates, by name.
function keyframe_properties(sheet: string): Map<string, Set<string>> {
  const out = new Map<string, Set<string>>();
  for (const [, name, body] of sheet.matchAll(/@keyframes ([\w-]+)\{((?:[^{}]*\{[^}]*\})*)\}/g)) {
    const props = new Set<string>();
    for (const [, decls] of body.matchAll(/\{([^}]*)\}/g)) {
      for (const decl of decls.split(';')) if (decl.includes(':')) props.add(decl.split(':')[0].trim());
    }
    out.set(name, props);
  }
  return out;
}

function set_visibility(state: 'visible' | 'hidden') {
  Object.defineProperty(document, 'visibilityState', { value: state, configurable: true });
  document.dispatchEvent(new Event('visibilitychange'));
}

describe('animated background', () => {
  afterEach(() => {
    cleanup();
    set_visibility('visible');
  });

  const layers = () => [...document.querySelectorAll<HTMLElement>('.kv-bg *')];
  const animation_names = () => layers().map((el) => el.style.animation.split(' ')[0]).filter(Boolean);

  it('keeps the grid, four glows and six rising dots', () => {
    render(<Background />);
    const names = animation_names();
    expect(names.filter((n) => n === 'kv-gridMove')).toHaveLength(1);
    expect(names.filter((n) => /^kv-orb[123]$/.test(n))).toHaveLength(4);
    expect(names.filter((n) => n === 'kv-particle')).toHaveLength(6);
  });

  it('animates only transform and opacity, and nothing under a filter', () => {
    render(<Background />);
    const frames = keyframe_properties(SHARED_STYLE);
    for (const name of new Set(animation_names())) {
      expect([...(frames.get(name) ?? ['missing'])].filter((p) => p !== 'transform' && p !== 'opacity'), name).toEqual([]);
    }
    for (const el of [document.querySelector<HTMLElement>('.kv-bg')!, ...layers()]) {
      expect(el.style.filter).toBe('');
    }
  });

  it('steps every animation on one half-second clock, the large layers on whole seconds', () => {
    render(<Background />);
    const offsets = new Map<string, number[]>();
    for (const [, name, body] of SHARED_STYLE.matchAll(/@keyframes ([\w-]+)\{((?:[^{}]*\{[^}]*\})*)\}/g)) {
      const at = [...body.matchAll(/([\d.%,\sfromto]+)\{/g)].flatMap(([, sel]) =>
        sel.split(',').map((x) => (x.trim() === 'from' ? 0 : x.trim() === 'to' ? 100 : parseFloat(x))));
      offsets.set(name, [...new Set(at)].sort((a, b) => a - b));
    }
    const off_clock: string[] = [];
    for (const el of layers()) {
      const m = /^([\w-]+) ([\d.]+)s steps\((\d+)\)(?: ([\d.]+)s)?/.exec(el.style.animation);
      if (!el.style.animation) continue;
      expect(m, el.style.animation).not.toBeNull();
      const [, name, duration, steps, delay] = m!;
      const marks = offsets.get(name)!;
      for (let i = 0; i + 1 < marks.length; ++i) {
        const start = (marks[i] / 100) * Number(duration), length = ((marks[i + 1] - marks[i]) / 100) * Number(duration);
        for (let k = 0; k < Number(steps); ++k) {
          const t = Number(delay ?? 0) + start + (k * length) / Number(steps);
          const clock = name === 'kv-particle' ? 2 : 1;
          if (Math.abs(t * clock - Math.round(t * clock)) > 1e-6) off_clock.push(`${el.style.animation} at ${t.toFixed(3)} s`);
        }
      }
    }
    expect(off_clock).toEqual([]);
  });

  it('pauses while the document is hidden and resumes when shown', () => {
    const { container } = render(<Background />);
    const root = container.querySelector('.kv-bg')!;
    expect(root.hasAttribute('data-paused')).toBe(false);
    act(() => set_visibility('hidden'));
    expect(root.hasAttribute('data-paused')).toBe(true);
    act(() => set_visibility('visible'));
    expect(root.hasAttribute('data-paused')).toBe(false);
  });

  it('starts paused when the window is already hidden', () => {
    set_visibility('hidden');
    const { container } = render(<Background />);
    expect(container.querySelector('.kv-bg')!.hasAttribute('data-paused')).toBe(true);
  });

  it('has style rules that pause it and hold it still under reduced motion', () => {
    // The inline animation shorthands reset the play state, so the rule must win over them.
    expect(SHARED_STYLE).toContain('.kv-bg[data-paused] *{animation-play-state:paused!important}');
    expect(SHARED_STYLE).toMatch(/@media \(prefers-reduced-motion:reduce\)\{\.kv-bg \*\{animation:none!important\}\}/);
  });
});
