import { describe, expect, it } from 'vitest';
import { ANIMATIONS, SHARED_STYLE } from './styles';

describe('shared style sheet', () => {
  it('defines every animation the screens name', () => {
    for (const name of ANIMATIONS) expect(SHARED_STYLE).toContain(`@keyframes ${name}{`);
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
