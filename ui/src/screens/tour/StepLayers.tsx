// The three layers of a tour step: the dimming layer with its lit hole, the
// pulsing frame around the hole, and the step card.
import type { RefObject } from 'preact';
import type { Point, Rect } from '../../logic/tour';
import { CARD_WIDTH } from '../../logic/tour';
import type { TutorialStep } from '../../logic/tutorial_steps';
import { useMotionPaused } from '../../shell/motion_pause';
import { animation } from '../../theme/animation';
import { palette } from '../../theme/palette';
import { useModal } from '../../widgets/use_modal';
import { TITLE_ID } from './look';
import { StepFooter } from './StepFooter';

const MOTION = 'cubic-bezier(.4,0,.2,1)';
const MOVES = ['left', 'top', 'width', 'height'].map((p) => `${p} .45s ${MOTION}`).join(', ');

const at = (r: Rect) => ({ left: r.x, top: r.y, width: r.width, height: r.height });

export function DimLayer({ lit }: { lit: Rect }) {
  // The whole layer takes the clicks, the hole included; the hole's shadow
  // paints the dimming around it.
  return (
    <div id="kv-tour-dim" style={{ position: 'fixed', inset: 0, zIndex: 200, overflow: 'hidden' }}>
      <div
        id="kv-tour-hole"
        style={{
          position: 'absolute', ...at(lit), borderRadius: 10, boxShadow: '0 0 0 9999px rgba(4,6,14,0.82)',
          transition: MOVES,
        }}
      />
    </div>
  );
}

export function LitFrame({ lit }: { lit: Rect }) {
  // The pulse repaints the frame and its glow at every frame: it rests with
  // the rest of the window's decorative motion.
  const paused = useMotionPaused();
  return (
    <div
      id="kv-tour-frame"
      style={{
        position: 'fixed', ...at(lit), zIndex: 201, border: `2px solid ${palette.ac}`, borderRadius: 10,
        boxShadow: '0 0 0 4px rgba(59,140,245,.2), 0 0 30px rgba(59,140,245,.15)',
        animation: animation('kv-pulse', '2s ease-in-out infinite'), animationPlayState: paused ? 'paused' : 'running',
        transition: MOVES, pointerEvents: 'none',
      }}
    />
  );
}

export interface StepCardProps {
  step: TutorialStep;
  index: number;
  count: number;
  place: Point;
  cardRef: RefObject<HTMLDivElement>;
  onMove: (delta: number) => void;
  onSkip: () => void;
}

export function StepCard({ step, index, count, place, cardRef, onMove, onSkip }: StepCardProps) {
  // Each step's card is a dialog of its own; Escape skips the tour.
  useModal(cardRef, onSkip);
  return (
    <div
      id="kv-tour-card"
      ref={cardRef}
      role="dialog"
      aria-modal="true"
      aria-labelledby={TITLE_ID}
      tabIndex={-1}
      style={{
        position: 'fixed', left: place.x, top: place.y, width: CARD_WIDTH, zIndex: 202, background: palette.bg2,
        border: `1px solid ${palette.b1}`, borderRadius: 14, fontFamily: palette.f, overflow: 'hidden',
        boxShadow: '0 20px 60px rgba(0,0,0,.7), 0 0 0 1px rgba(59,140,245,.08)', animation: animation('kv-up', '.35s ease'),
      }}
    >
      <div
        style={{
          padding: '18px 22px 14px', borderBottom: `1px solid ${palette.b0}`,
          background: 'linear-gradient(135deg,rgba(59,140,245,.05),rgba(139,92,246,.03))',
        }}
      >
        <div style={{ display: 'flex', alignItems: 'center', gap: 8, marginBottom: 8 }}>
          <div
            style={{
              width: 22, height: 22, borderRadius: '50%', display: 'flex', alignItems: 'center',
              justifyContent: 'center', background: `linear-gradient(135deg,${palette.ac},${palette.pr})`,
              color: '#fff', fontSize: 11, fontWeight: 800,
            }}
          >
            {index + 1}
          </div>
          <div
            style={{
              fontSize: 10, fontWeight: 700, textTransform: 'uppercase', color: palette.ac,
            }}
          >
            {`Step ${index + 1} of ${count}`}
          </div>
        </div>
        <div id={TITLE_ID} style={{ fontSize: 17, fontWeight: 800, color: palette.t0 }}>{step.title}</div>
      </div>
      <div style={{ padding: '16px 22px', fontSize: 12.5, color: palette.t2, lineHeight: 1.7 }}>
        {/* Fixed markup of the step list; its one outside text was escaped there. */}
        <div dangerouslySetInnerHTML={{ __html: step.body }} />
        {step.tip && (
          <div
            style={{
              marginTop: 10, padding: '9px 12px', borderRadius: 8, background: 'rgba(59,140,245,.06)',
              border: '1px solid rgba(59,140,245,.1)', fontSize: 11, color: palette.t1, lineHeight: 1.5,
            }}
          >
            {`💡 ${step.tip}`}
          </div>
        )}
      </div>
      <StepFooter index={index} count={count} onMove={onMove} onSkip={onSkip} />
    </div>
  );
}
