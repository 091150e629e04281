// The one colour, radius and font table every screen draws from.

export const palette = {
  bg0: '#050810',
  bg1: '#080b12',
  bg2: '#0f1420',
  bg3: '#161d2e',
  bg4: '#1c2538',
  b0: '#1e293b',
  b1: '#334155',
  t0: '#f1f5f9',
  t1: '#cbd5e1',
  t2: '#94a3b8',
  t3: '#64748b',
  ac: '#3b8cf5',
  ac2: '#22d3ee',
  acG: 'linear-gradient(135deg,#3b8cf5,#8b5cf6)',
  ok: '#34d399',
  okD: '#34d39912',
  wn: '#f59e0b',
  er: '#ef4444',
  erD: '#ef444412',
  bl: '#60a5fa',
  or: '#f59e0b',
  pr: '#8b5cf6',
  r1: '8px',
  r2: '10px',
  r3: '14px',
  f: "'Outfit',sans-serif",
  fm: "'JetBrains Mono',monospace",
} as const;

export type PaletteKey = keyof typeof palette;

/** Faint fill of a palette colour (appends the opacity digits "14"). */
export const FILL_TINT = '14';
/** Border tint of a palette colour (appends the opacity digits "30"). */
export const BORDER_TINT = '30';

/** A six-digit hex colour with two opacity digits appended. */
export function tint(colour: string, opacity: string): string {
  return colour + opacity;
}
