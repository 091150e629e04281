// A named icon of the theme's set, at a given size and colour.
import type { JSX } from 'preact';
import { palette } from '../theme/palette';
import { FILLED_ICONS, icon_path } from '../theme/icons';

export interface IconProps {
  name: string;
  size?: number;
  colour?: string;
  style?: JSX.CSSProperties;
}

export function Icon({ name, size = 18, colour = palette.t2, style }: IconProps) {
  const { name: drawn, d } = icon_path(name);
  const filled = FILLED_ICONS.has(drawn);
  return (
    <svg
      data-icon={drawn}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill={filled ? colour : 'none'}
      fill-rule={filled ? 'evenodd' : undefined}
      stroke={filled ? 'none' : colour}
      stroke-width={1.7}
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
      style={{ flexShrink: 0, ...style }}
    >
      <path d={d} />
    </svg>
  );
}
