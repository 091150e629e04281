// A card saying there is nothing to show yet, with a way onwards.
import type { ComponentChildren } from 'preact';
import { palette } from '../theme/palette';
import { Card } from '../widgets/Card';

export function EmptyCard({ title, text, children }: { title: string; text: string; children?: ComponentChildren }) {
  return (
    <Card style={{ padding: '36px 20px', textAlign: 'center' }}>
      <div style={{ fontSize: 15, fontWeight: 700, color: palette.t0, marginBottom: 6 }}>{title}</div>
      <div style={{ fontSize: 12, color: palette.t3, marginBottom: 16 }}>{text}</div>
      {children}
    </Card>
  );
}
