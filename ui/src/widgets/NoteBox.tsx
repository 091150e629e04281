// An explanatory box with a coloured left edge.
import type { ComponentChildren } from 'preact';
import { palette } from '../theme/palette';

export interface NoteBoxProps {
  children?: ComponentChildren;
  colour?: string;
}

export function NoteBox({ children, colour = palette.ac }: NoteBoxProps) {
  return (
    <div
      style={{
        background: palette.bg2,
        padding: '14px 18px',
        borderRadius: palette.r2,
        border: `1px solid ${palette.b0}`,
        borderLeft: `3px solid ${colour}`,
        marginBottom: 16,
        fontSize: 12,
        color: palette.t2,
        lineHeight: 1.7,
      }}
    >
      {children}
    </div>
  );
}
