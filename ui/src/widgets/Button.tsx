// The shared button: variants, three sizes, an optional leading icon.
import type { ComponentChildren, JSX } from 'preact';
import { BORDER_TINT, palette, tint } from '../theme/palette';
import { Icon } from './Icon';

export type ButtonVariant = 'def' | 'ghost' | 'ac' | 'ok' | 'wn' | 'er' | 'out' | 'outEr' | 'outOr' | 'outWn';
export type ButtonSize = 'sm' | 'md' | 'lg';

export interface ButtonProps {
  children?: ComponentChildren;
  variant?: ButtonVariant;
  size?: ButtonSize;
  onClick?: () => void;
  style?: JSX.CSSProperties;
  icon?: string;
  disabled?: boolean;
  id?: string;
}

interface VariantLook {
  background: string;
  color: string;
  border: string;
}

const SIZES: Record<ButtonSize, { padding: string; fontSize: number; icon: number }> = {
  sm: { padding: '5px 10px', fontSize: 10, icon: 13 },
  md: { padding: '7px 14px', fontSize: 11, icon: 15 },
  lg: { padding: '10px 22px', fontSize: 13, icon: 15 },
};

const outline = (colour: string): VariantLook => ({
  background: 'transparent',
  color: colour,
  border: `1px solid ${tint(colour, BORDER_TINT)}`,
});
const filled = (colour: string): VariantLook => ({ background: colour, color: '#fff', border: 'none' });
const plain: VariantLook = { background: 'transparent', color: palette.t2, border: `1px solid ${palette.b0}` };

const VARIANTS: Record<ButtonVariant, VariantLook> = {
  def: plain,
  ghost: plain,
  ac: filled(palette.ac),
  ok: filled(palette.ok),
  wn: filled(palette.wn),
  er: filled(palette.er),
  out: { background: 'transparent', color: palette.ac, border: `1px solid ${palette.b0}` },
  outEr: outline(palette.er),
  outOr: outline(palette.or),
  outWn: outline(palette.wn),
};

/** The look of a variant; a name that is none of them (from untyped code) looks like def. */
export function button_look(variant: string): VariantLook {
  return Object.prototype.hasOwnProperty.call(VARIANTS, variant) ? VARIANTS[variant as ButtonVariant] : VARIANTS.def;
}

export function Button({ children, variant = 'def', size = 'md', onClick, style, icon, disabled = false, id }: ButtonProps) {
  const look = button_look(variant);
  const dims = SIZES[size] ?? SIZES.md;
  return (
    <button
      id={id}
      type="button"
      disabled={disabled}
      onClick={disabled ? undefined : () => onClick?.()}
      style={{
        display: 'inline-flex',
        alignItems: 'center',
        gap: 6,
        borderRadius: 6,
        fontFamily: palette.f,
        fontWeight: 700,
        whiteSpace: 'nowrap',
        transition: 'all .15s',
        padding: dims.padding,
        fontSize: dims.fontSize,
        background: look.background,
        color: look.color,
        border: look.border,
        cursor: disabled ? 'not-allowed' : 'pointer',
        opacity: disabled ? 0.35 : 1,
        ...style,
      }}
    >
      {icon !== undefined && <Icon name={icon} size={dims.icon} colour={look.color} />}
      {children}
    </button>
  );
}
