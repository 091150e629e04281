// A screen's title and the line under it.
import type { ComponentChildren } from 'preact';
import { palette } from '../theme/palette';

export interface HeadingProps {
  title: ComponentChildren;
  sub?: ComponentChildren;
}

export function Heading({ title, sub }: HeadingProps) {
  return (
    <div style={{ marginBottom: 18, minWidth: 0 }}>
      <h1 style={{ fontSize: 18, fontWeight: 800, letterSpacing: '-0.02em', color: palette.t0, marginBottom: 4 }}>
        {title}
      </h1>
      {sub !== undefined && (
        <p style={{ fontSize: 12, color: palette.t2, overflowWrap: 'anywhere' }}>{sub}</p>
      )}
    </div>
  );
}
