// A figure with its label, sharing a row with its siblings.
import type { ComponentChildren } from 'preact';
import { palette } from '../theme/palette';

export interface StatCardProps {
  label: ComponentChildren;
  value: ComponentChildren;
  colour?: string;
}

export function StatCard({ label, value, colour = palette.t0 }: StatCardProps) {
  return (
    <div
      style={{
        flex: 1,
        minWidth: 120,
        textAlign: 'center',
        background: palette.bg2,
        border: `1px solid ${palette.b0}`,
        borderRadius: palette.r2,
        padding: 14,
      }}
    >
      <div style={{ fontSize: 24, fontWeight: 900, letterSpacing: '-0.03em', color: colour }}>{value}</div>
      <div
        style={{ fontSize: 10, color: palette.t3, textTransform: 'uppercase', fontWeight: 600, letterSpacing: '0.05em' }}
      >
        {label}
      </div>
    </div>
  );
}
