// A screen's heading with its subtitle under it.
import type { ComponentChildren } from 'preact';
import { palette } from '../theme/palette';

export function ScreenTitle({ title, children }: { title: string; children?: ComponentChildren }) {
  return (
    <div style={{ marginBottom: 18 }}>
      <h1 style={{ fontSize: 18, fontWeight: 800, letterSpacing: '-0.02em', color: palette.t0, marginBottom: 4 }}>
        {title}
      </h1>
      <p style={{ fontSize: 12, color: palette.t2 }}>{children}</p>
    </div>
  );
}
