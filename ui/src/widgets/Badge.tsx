// An inline pill: filled in its colour, or a faint tint with coloured text.
import type { ComponentChildren } from 'preact';
import { FILL_TINT, palette, tint } from '../theme/palette';

export interface BadgeProps {
  children?: ComponentChildren;
  colour?: string;
  filled?: boolean;
}

export function Badge({ children, colour = palette.ac, filled = false }: BadgeProps) {
  const dark_text = colour === palette.wn || colour === palette.ac2;
  return (
    <span
      style={{
        display: 'inline-flex',
        alignItems: 'center',
        gap: 4,
        padding: '3px 8px',
        borderRadius: 8,
        fontSize: 9,
        fontWeight: 700,
        background: filled ? colour : tint(colour, FILL_TINT),
        color: filled ? (dark_text ? '#000' : '#fff') : colour,
      }}
    >
      {children}
    </span>
  );
}
