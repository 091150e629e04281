// The tour's full-window cards: the welcome before the steps and the
// completion after them.
import type { ComponentChildren, JSX } from 'preact';
import { useRef } from 'preact/hooks';
import { animation } from '../../theme/animation';
import { palette } from '../../theme/palette';
import { useModal } from '../../widgets/use_modal';
import { GO_GRADIENT, TITLE_ID, textButton } from './look';

const DONE_GRADIENT = `linear-gradient(135deg,${palette.ok},#06b6d4)`;

interface LayerProps {
  phase: 'welcome' | 'complete';
  card: JSX.CSSProperties;
  /** What Escape does: the card's skip or finish. */
  on_escape: () => void;
  children: ComponentChildren;
}

function FullLayer({ phase, card, on_escape, children }: LayerProps) {
  const dialog = useRef<HTMLDivElement>(null);
  useModal(dialog, on_escape);
  return (
    <div
      id="kv-tour"
      data-phase={phase}
      style={{
        position: 'fixed', inset: 0, zIndex: 300, display: 'flex', alignItems: 'center', justifyContent: 'center',
        background: 'rgba(4,6,14,.93)', backdropFilter: 'blur(10px)', WebkitBackdropFilter: 'blur(10px)',
        fontFamily: palette.f,
      }}
    >
      <div
        id="kv-tour-card"
        ref={dialog}
        role="dialog"
        aria-modal="true"
        aria-labelledby={TITLE_ID}
        tabIndex={-1}
        style={{
          width: '100%', maxWidth: 440, padding: '44px 36px', textAlign: 'center', background: palette.bg2,
          border: `1px solid ${palette.b1}`, borderRadius: 18, boxShadow: '0 30px 80px rgba(0,0,0,.7)', ...card,
        }}
      >
        {children}
      </div>
    </div>
  );
}

const bigButton = (background: string, shadow: string): JSX.CSSProperties => ({
  padding: '13px 44px', borderRadius: 10, fontSize: 14, fontWeight: 800, border: 'none', fontFamily: palette.f,
  background, color: '#fff', boxShadow: shadow, cursor: 'pointer',
});

export function WelcomeCard({ onStart, onSkip }: { onStart: () => void; onSkip: () => void }) {
  return (
    <FullLayer phase="welcome" card={{ animation: animation('kv-up', '.5s ease .15s both') }} on_escape={onSkip}>
      <div
        id={TITLE_ID}
        style={{
          fontSize: 38, fontWeight: 900, background: 'linear-gradient(135deg,#3b8cf5,#8b5cf6,#22d3ee)',
          WebkitBackgroundClip: 'text', backgroundClip: 'text', WebkitTextFillColor: 'transparent',
        }}
      >
        Kestravon
      </div>
      <div
        style={{
          fontSize: 10, fontWeight: 700, textTransform: 'uppercase', letterSpacing: '0.14em', color: palette.ac2,
          marginBottom: 20,
        }}
      >
        Script Manager
      </div>
      <div style={{ fontSize: 14, color: palette.t1, lineHeight: 1.6 }}>
        Welcome! Let's take a quick tour so you know
        <br />
        exactly how everything works.
      </div>
      <div style={{ fontSize: 11.5, color: palette.t3, marginTop: 8, marginBottom: 24 }}>
        Takes about 2 minutes. You can skip anytime.
      </div>
      <button type="button" onClick={onStart} style={bigButton(GO_GRADIENT, '0 6px 24px rgba(59,140,245,.3)')}>
        Let's Go →
      </button>
      <div style={{ marginTop: 16 }}>
        <button type="button" onClick={onSkip} style={textButton(11)}>
          Skip tutorial
        </button>
      </div>
    </FullLayer>
  );
}

export function CompletionCard({ portalHost, onFinish }: { portalHost: string; onFinish: () => void }) {
  return (
    <FullLayer
      phase="complete"
      card={{
        border: `1px solid ${palette.ok}`, boxShadow: '0 30px 80px rgba(0,0,0,.7), 0 0 40px rgba(52,211,153,.08)',
        animation: animation('kv-up', '.5s ease .1s both'),
      }}
      on_escape={onFinish}
    >
      <div
        style={{
          width: 56, height: 56, borderRadius: '50%', margin: '0 auto 14px', display: 'flex', alignItems: 'center',
          justifyContent: 'center', background: DONE_GRADIENT, fontSize: 24, color: '#fff',
        }}
      >
        ✓
      </div>
      <div style={{ fontSize: 32, marginBottom: 8 }}>🎉</div>
      <div id={TITLE_ID} style={{ fontSize: 20, fontWeight: 900, color: palette.ok, marginBottom: 10 }}>You're All Set!</div>
      <div style={{ fontSize: 13, color: palette.t1, lineHeight: 1.6, marginBottom: 10 }}>
        You now know everything you need to manage
        <br />
        your FiveM scripts like a pro.
      </div>
      <div style={{ fontSize: 11, color: palette.t3, lineHeight: 1.6, marginBottom: 24 }}>
        Drop a ZIP from {portalHost} into the <strong style={{ color: palette.ac }}>Portal CFX</strong> tab to begin.
      </div>
      <button type="button" onClick={onFinish} style={bigButton(DONE_GRADIENT, `0 6px 24px ${palette.ok}30`)}>
        Start Using Kestravon
      </button>
    </FullLayer>
  );
}
