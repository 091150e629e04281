import { describe, expect, it } from 'vitest';
import { ANIMATIONS, SHARED_STYLE } from './styles';

// Every source file of the page but the tests and benchmarks, as text, by path.
const SOURCES = import.meta.glob<string>(['../**/*.ts', '../**/*.tsx', '!../**/*.test.*', '!../**/*.bench.*'], {
  query: '?raw', import: 'default', eager: true,
});

// The animation names a source uses: through animation('name', …), or spelled
// as the first word of an `animation:` property's literal text.
function animation_names(text: string): { typed: string[]; literal: string[] } {
  return {
    typed: [...text.matchAll(/\banimation\(\s*'([^']*)'/g)].map((m) => m[1]),
    literal: [...text.matchAll(/\banimation:\s*['"`]([^\s'"`$]+)/g)].map((m) => m[1]).filter((n) => n !== 'none'),
  };
}

describe('shared style sheet', () => {
  it('defines every animation the screens name', () => {
    for (const name of ANIMATIONS) expect(SHARED_STYLE).toContain(`@keyframes ${name}{`);
    const used = new Map<string, Set<string>>();
    for (const [path, text] of Object.entries(SOURCES)) {
      const { typed, literal } = animation_names(text);
      for (const name of [...typed, ...literal]) used.set(name, (used.get(name) ?? new Set()).add(path));
    }
    const undefined_names = [...used].filter(([name]) => !SHARED_STYLE.includes(`@keyframes ${name}{`));
    expect(undefined_names.map(([name, paths]) => `${name} in ${[...paths].join(', ')}`)).toEqual([]);
    // The scan sees the screens' own names.
    expect(used.get('kv-pulse')).toContain('../screens/smart_compare/CompareLog.tsx');
    expect(used.get('kv-spin')).toContain('../screens/MergeEditor.tsx');
    expect(used.get('kv-up')).toContain('../screens/tour/StepLayers.tsx');
  });

  it('lets the screens name an animation only through animation()', () => {
    const spelled = Object.entries(SOURCES)
      .filter(([path]) => path.startsWith('../screens/'))
      .flatMap(([path, text]) => animation_names(text).literal.map((name) => `${name} in ${path}`));
    expect(spelled).toEqual([]);
  });

  it('carries the six self-hosted faces, all with display swap', () => {
    const faces = SHARED_STYLE.match(/@font-face\{[^}]*\}/g) ?? [];
    expect(faces.map((f) => /font-family:'([^']+)';.*font-weight:(\d+)/.exec(f)!.slice(1).join(' '))).toEqual([
      'Outfit 300', 'Outfit 500', 'Outfit 700', 'Outfit 900', 'JetBrains Mono 400', 'JetBrains Mono 700',
    ]);
    for (const face of faces) {
      expect(face).toContain('font-display:swap');
      expect(face).not.toMatch(/url\(https?:/);
    }
  });
});
