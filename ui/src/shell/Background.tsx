// The decorative moving backdrop behind the content.
import type { JSX } from 'preact';
import { palette } from '../theme/palette';

const ORBS: JSX.CSSProperties[] = [
  { top: '-10%', left: '10%', width: 420, height: 420, background: 'rgba(59,140,245,.10)', animation: 'kv-orb1 25s ease-in-out infinite' },
  { top: '40%', right: '-5%', width: 380, height: 380, background: 'rgba(139,92,246,.09)', animation: 'kv-orb2 30s ease-in-out infinite' },
  { bottom: '-15%', left: '30%', width: 360, height: 360, background: 'rgba(34,211,238,.06)', animation: 'kv-orb3 35s ease-in-out infinite' },
  { top: '15%', right: '25%', width: 260, height: 260, background: 'rgba(52,211,153,.05)', animation: 'kv-orb1 20s ease-in-out infinite reverse' },
];

const PARTICLES = [
  { left: '12%', duration: 18, delay: 0 },
  { left: '27%', duration: 22, delay: 4 },
  { left: '44%', duration: 15, delay: 8 },
  { left: '61%', duration: 25, delay: 2 },
  { left: '76%', duration: 20, delay: 11 },
  { left: '90%', duration: 17, delay: 6 },
];

export function Background() {
  return (
    <div
      aria-hidden="true"
      style={{ position: 'fixed', top: 0, left: 200, right: 0, bottom: 0, overflow: 'hidden', pointerEvents: 'none', zIndex: 0 }}
    >
      <div
        style={{
          position: 'absolute', inset: 0, opacity: 0.04, animation: 'kv-gridMove 20s linear infinite',
          backgroundImage: `linear-gradient(${palette.ac} 1px,transparent 1px),linear-gradient(90deg,${palette.ac} 1px,transparent 1px)`,
          backgroundSize: '50px 50px',
        }}
      />
      <div style={{ position: 'absolute', inset: 0, background: `radial-gradient(ellipse at center,transparent 40%,${palette.bg0} 100%)` }} />
      {ORBS.map((orb, i) => (
        <div key={i} style={{ position: 'absolute', borderRadius: '50%', filter: 'blur(80px)', ...orb }} />
      ))}
      {PARTICLES.map((p, i) => (
        <div
          key={i}
          style={{
            position: 'absolute', bottom: -10, left: p.left, width: 3, height: 3, borderRadius: '50%',
            background: palette.ac2, opacity: 0, animation: `kv-particle ${p.duration}s linear ${p.delay}s infinite`,
          }}
        />
      ))}
      <div
        style={{
          position: 'absolute', top: '-20%', left: '55%', width: 1, height: '140%', transform: 'rotate(25deg)',
          background: 'linear-gradient(transparent,rgba(59,140,245,.12),transparent)',
        }}
      />
    </div>
  );
}
