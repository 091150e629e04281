// The icon set: our own 24 x 24 line drawings, one path per icon (stroked with
// the colour, width 1.7, round caps and joins). Only "discord" is filled.

const ring = (cx: number, cy: number, r: number): string =>
  `M${cx - r} ${cy}a${r} ${r} 0 1 0 ${2 * r} 0a${r} ${r} 0 1 0 ${-2 * r} 0z`;

export const ICON_PATHS = {
  dash: 'M4 4h6v6H4z M14 4h6v6h-6z M4 14h6v6H4z M14 14h6v6h-6z',
  scripts: 'M6 3h8l4 4v14H6z M14 3v4h4 M10 12l-2 2.5 2 2.5 M14 12l2 2.5-2 2.5',
  updates: `${ring(12, 12, 9)} M12 16.5v-9 M8.5 11L12 7.5l3.5 3.5`,
  warn: 'M12 3L2 20h20z M12 9v5 M12 17v.5',
  backup: 'M3 5h18v4H3z M5 9v10h14V9 M10 13h4',
  devs: `${ring(9, 8, 3.5)} M2.5 20c0-3.6 2.9-6 6.5-6s6.5 2.4 6.5 6 M16 4.5a3.3 3.3 0 0 1 0 6.5 M18 14.2c2.1.7 3.5 2.9 3.5 5.8`,
  gear: `${ring(12, 12, 3)} M12 2v3 M12 19v3 M4.9 4.9L7 7 M17 17l2.1 2.1 M2 12h3 M19 12h3 M4.9 19.1L7 17 M17 7l2.1-2.1`,
  bell: 'M6 16v-5a6 6 0 0 1 12 0v5l2 2H4z M10 21h4',
  chev: 'M9 6l6 6-6 6',
  check: 'M5 12.5l4.5 4.5L19 7',
  x: 'M6 6l12 12 M18 6L6 18',
  search: `${ring(11, 11, 7)} M16 16l5 5`,
  sync: 'M4 12a8 8 0 0 1 13.7-5.7L20 8.5 M20 4v4.5h-4.5 M20 12a8 8 0 0 1-13.7 5.7L4 15.5 M4 20v-4.5h4.5',
  arrow: 'M5 12h14 M13 6l6 6-6 6',
  shield: 'M12 3l8 3v6c0 4.5-3.4 8.3-8 9-4.6-.7-8-4.5-8-9V6z',
  eye: `M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12z ${ring(12, 12, 3)}`,
  code: 'M8 7l-5 5 5 5 M16 7l5 5-5 5 M14 4l-4 16',
  split: 'M12 3v18 M4 6h5v12H4z M15 6h5v12h-5z',
  merge: 'M6 3v6c0 3 3 5 6 6 3-1 6-3 6-6V3 M12 15v6',
  db: 'M4 6c0-1.7 3.6-3 8-3s8 1.3 8 3-3.6 3-8 3-8-1.3-8-3z M4 6v12c0 1.7 3.6 3 8 3s8-1.3 8-3V6 M4 12c0 1.7 3.6 3 8 3s8-1.3 8-3',
  term: 'M3 4h18v16H3z M7 9l3 3-3 3 M12 15h5',
  layers: 'M12 3l9 5-9 5-9-5z M3 12.5l9 5 9-5 M3 16.5l9 5 9-5',
  zap: 'M13 2L4 14h7l-1 8 9-12h-7z',
  git: `${ring(6, 18.5, 2.5)} ${ring(6, 5.5, 2.5)} ${ring(18, 7.5, 2.5)} M6 8v8 M18 10c0 4-6 3-12 6`,
  alert: `${ring(12, 12, 9)} M12 7.5v5.5 M12 16.5v.5`,
  undo: 'M9 14L4 9l5-5 M4 9h10.5a5.5 5.5 0 0 1 0 11H11',
  crown: 'M3 7l4.5 4L12 4l4.5 7L21 7l-2 11H5z',
  key: `${ring(8, 15, 4)} M11 12L20 3 M17 6l2.5 2.5 M14.5 8.5l2 2`,
  card: 'M3 6h18v12H3z M3 10h18 M7 15h4',
  download: 'M12 3v12 M7 10l5 5 5-5 M4 20h16',
  plus: 'M12 5v14 M5 12h14',
  refresh: 'M20 11a8 8 0 1 0-2.3 5.7 M20 4v7h-7',
  discord:
    'M19.5 5.5A17 17 0 0 0 15.3 4l-.5 1a15 15 0 0 0-5.6 0l-.5-1a17 17 0 0 0-4.2 1.5C1.8 9.6 1.1 13.6 1.4 17.5a17 17 0 0 0 5.2 2.6l1.1-1.8c-.6-.2-1.2-.5-1.8-.9l.4-.3a12 12 0 0 0 11.4 0l.4.3c-.6.4-1.2.7-1.8.9l1.1 1.8a17 17 0 0 0 5.2-2.6c.4-4.5-.7-8.5-3.1-12z M8.8 15.2c-1 0-1.9-.9-1.9-2.1s.8-2.1 1.9-2.1 1.9.9 1.9 2.1-.8 2.1-1.9 2.1z M15.2 15.2c-1 0-1.9-.9-1.9-2.1s.8-2.1 1.9-2.1 1.9.9 1.9 2.1-.8 2.1-1.9 2.1z',
  clock: `${ring(12, 12, 9)} M12 7v5l3 2`,
  folder: 'M3 6a1 1 0 0 1 1-1h5l2 2h9a1 1 0 0 1 1 1v10a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1z',
  lock: 'M5 11h14v10H5z M8 11V7a4 4 0 0 1 8 0v4',
  unlock: 'M5 11h14v10H5z M8 11V7a4 4 0 0 1 7.7-1.5',
  link: 'M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1 M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1',
  hist: 'M3 12a9 9 0 1 0 2.6-6.4L3 8 M3 3v5h5 M12 7v5l3 2',
  upload: 'M12 15V3 M7 8l5-5 5 5 M4 20h16',
  pkg: 'M12 3l8 4.5v9L12 21l-8-4.5v-9z M4 7.5l8 4.5 8-4.5 M12 12v9',
  globe: `${ring(12, 12, 9)} M3 12h18 M12 3c2.5 2.5 3.8 5.5 3.8 9s-1.3 6.5-3.8 9c-2.5-2.5-3.8-5.5-3.8-9S9.5 5.5 12 3z`,
  scan: 'M3 8V5a2 2 0 0 1 2-2h3 M16 3h3a2 2 0 0 1 2 2v3 M21 16v3a2 2 0 0 1-2 2h-3 M8 21H5a2 2 0 0 1-2-2v-3 M7 12h10',
  file: 'M6 3h8l4 4v14H6z M14 3v4h4',
  bot: 'M5 9h14v10H5z M12 5v4 M12 5a1 1 0 1 0 0-2 1 1 0 0 0 0 2z M9 14v.5 M15 14v.5 M2 13v3 M22 13v3',
  verified:
    'M12 2l2.4 1.8 3-.2.9 2.9 2.5 1.7-1 2.8 1 2.8-2.5 1.7-.9 2.9-3-.2L12 22l-2.4-1.8-3 .2-.9-2.9-2.5-1.7 1-2.8-1-2.8 2.5-1.7.9-2.9 3 .2z M8.5 12l2.5 2.5 4.5-5',
  list: 'M9 6h12 M9 12h12 M9 18h12 M4 6h.5 M4 12h.5 M4 18h.5',
  gift: 'M3 8h18v4H3z M5 12v9h14v-9 M12 8v13 M12 8c-1.5-3-5-4-5.5-2S9 8 12 8z M12 8c1.5-3 5-4 5.5-2S15 8 12 8z',
} as const;

export type IconName = keyof typeof ICON_PATHS;

/** Icons drawn filled with the colour instead of stroked. */
export const FILLED_ICONS: ReadonlySet<string> = new Set<IconName>(['discord']);

/** The drawing of a name; an unknown name draws `dash`. */
export function icon_path(name: string): { name: IconName; d: string } {
  const known = Object.prototype.hasOwnProperty.call(ICON_PATHS, name) ? (name as IconName) : 'dash';
  return { name: known, d: ICON_PATHS[known] };
}
