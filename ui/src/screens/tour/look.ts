// Looks the tour's cards share.
import type { JSX } from 'preact';
import { palette } from '../../theme/palette';

/** The forward buttons' fill. */
export const GO_GRADIENT = 'linear-gradient(135deg,#2563eb,#06b6d4)';

/** A plain underlined text button (the skips). */
export const textButton = (fontSize: number): JSX.CSSProperties => ({
  fontSize, color: palette.t3, background: 'none', border: 'none', textDecoration: 'underline',
  fontFamily: palette.f, cursor: 'pointer',
});

/** The id of the open card's title, which names the card as a dialog. */
export const TITLE_ID = 'kv-tour-title';
