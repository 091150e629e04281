// A panel on the card background, optionally clickable, with an optional edge strip.
import type { ComponentChildren, JSX } from 'preact';
import { useState } from 'preact/hooks';
import { palette } from '../theme/palette';

export interface CardProps {
  children?: ComponentChildren;
  style?: JSX.CSSProperties;
  edge?: string;
  onClick?: () => void;
}

export function Card({ children, style, edge, onClick }: CardProps) {
  const [hovered, set_hovered] = useState(false);
  return (
    <div
      onClick={onClick}
      onMouseEnter={() => set_hovered(true)}
      onMouseLeave={() => set_hovered(false)}
      style={{
        position: 'relative',
        background: palette.bg2,
        borderRadius: palette.r2,
        border: `1px solid ${hovered ? palette.b1 : palette.b0}`,
        overflow: 'hidden',
        cursor: onClick ? 'pointer' : 'default',
        transition: 'border-color .15s',
        ...style,
      }}
    >
      {edge !== undefined && (
        <div
          data-edge
          style={{ position: 'absolute', left: 0, top: 0, bottom: 0, width: 3, background: edge }}
        />
      )}
      {children}
    </div>
  );
}
