// Small shared styles of the Smart Compare screen.
import type { JSX } from 'preact';
import { animation } from '../../theme/animation';
import { FILL_TINT, palette, tint } from '../../theme/palette';

/** A small pill button tinted in a colour; the current choice is drawn stronger with an outline. */
export const choice_pill = (colour: string, current = false): JSX.CSSProperties => ({
  padding: '4px 10px',
  borderRadius: 999,
  border: `1px solid ${current ? colour : 'transparent'}`,
  background: tint(colour, current ? '33' : FILL_TINT),
  color: colour,
  fontFamily: palette.f,
  fontSize: 10,
  fontWeight: current ? 800 : 600,
  cursor: 'pointer',
  whiteSpace: 'nowrap',
});

export const status_pill = (colour: string): JSX.CSSProperties => ({
  padding: '2px 8px',
  borderRadius: 999,
  background: tint(colour, FILL_TINT),
  color: colour,
  fontSize: 9,
  fontWeight: 800,
  letterSpacing: '0.05em',
  whiteSpace: 'nowrap',
});

export const spinning: JSX.CSSProperties = { animation: animation('kv-spin', '1s linear infinite') };

/** A path on one line, cut with an ellipsis; its element carries the whole path as its `title`. */
export const mono_path: JSX.CSSProperties = {
  fontFamily: palette.fm,
  fontSize: 11.5,
  overflow: 'hidden',
  textOverflow: 'ellipsis',
  whiteSpace: 'nowrap',
  minWidth: 0,
};
