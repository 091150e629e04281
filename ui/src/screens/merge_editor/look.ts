// Shared small styles of the merge editor.
import type { JSX } from 'preact';
import { FILL_TINT, palette, tint } from '../../theme/palette';

/** A small pill button tinted in a palette colour. */
export const pill = (colour: string): JSX.CSSProperties => ({
  padding: '5px 12px',
  borderRadius: 6,
  border: `1px solid ${tint(colour, '30')}`,
  background: tint(colour, FILL_TINT),
  color: colour,
  fontFamily: palette.f,
  fontSize: 11,
  fontWeight: 700,
  cursor: 'pointer',
  whiteSpace: 'nowrap',
});

export const GRADIENT_BUTTON: JSX.CSSProperties = {
  padding: '9px 20px',
  borderRadius: 8,
  border: 'none',
  background: 'linear-gradient(135deg,#2563eb,#06b6d4)',
  color: '#fff',
  fontFamily: palette.f,
  fontSize: 13,
  fontWeight: 700,
  cursor: 'pointer',
  whiteSpace: 'nowrap',
};

export const DEVELOPER_MARK: JSX.CSSProperties = {
  padding: '2px 7px',
  borderRadius: 6,
  background: tint(palette.ac, FILL_TINT),
  color: palette.ac,
  fontSize: 9,
  fontWeight: 700,
  whiteSpace: 'nowrap',
};
