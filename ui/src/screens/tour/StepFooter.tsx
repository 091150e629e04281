// The step card's footer: one progress mark per step, Skip, Back and Next.
import type { JSX } from 'preact';
import { palette } from '../../theme/palette';
import { GO_GRADIENT, textButton } from './look';

export interface StepFooterProps {
  index: number;
  count: number;
  onMove: (delta: number) => void;
  onSkip: () => void;
}

const DOT = 7;

function mark_style(mark: number, current: number): JSX.CSSProperties {
  if (mark === current) {
    return { width: 18, height: DOT, borderRadius: 4, background: palette.ac, boxShadow: '0 0 6px rgba(59,140,245,.4)' };
  }
  return { width: DOT, height: DOT, borderRadius: '50%', background: mark < current ? palette.ok : palette.b0 };
}

const stepButton: JSX.CSSProperties = {
  padding: '7px 18px', borderRadius: 7, fontSize: 11.5, fontWeight: 700, fontFamily: palette.f, cursor: 'pointer',
};

export function StepFooter({ index, count, onMove, onSkip }: StepFooterProps) {
  const last = index === count - 1;
  return (
    <div
      style={{
        padding: '12px 22px', borderTop: `1px solid ${palette.b0}`, background: palette.bg3, display: 'flex',
        alignItems: 'center', justifyContent: 'space-between', gap: 8,
      }}
    >
      <div style={{ display: 'flex', alignItems: 'center', gap: 4 }} aria-hidden="true">
        {Array.from({ length: count }, (_, mark) => (
          <div key={mark} data-mark={mark === index ? 'current' : mark < index ? 'done' : 'ahead'} style={mark_style(mark, index)} />
        ))}
      </div>
      <div style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
        <button type="button" onClick={onSkip} style={textButton(10)}>
          Skip
        </button>
        {index > 0 && (
          <button
            type="button"
            onClick={() => onMove(-1)}
            style={{ ...stepButton, background: 'transparent', color: palette.t2, border: `1px solid ${palette.b0}` }}
          >
            Back
          </button>
        )}
        <button
          type="button"
          data-autofocus
          onClick={() => onMove(1)}
          style={{
            ...stepButton, background: GO_GRADIENT, color: '#fff', border: 'none',
            boxShadow: '0 3px 12px rgba(59,140,245,.25)',
          }}
        >
          {last ? 'Finish ✓' : 'Next →'}
        </button>
      </div>
    </div>
  );
}
