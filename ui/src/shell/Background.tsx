// The decorative moving backdrop behind the content. It stays cheap to paint:
// every glow is a radial gradient (a blur filter over a moving element would
// be repainted on every frame), only transform and opacity are animated, and
// the whole layer stops while nobody can be watching it: the window hidden,
// unfocused or left without input (motion_pause.ts; style sheet: .kv-bg).
//
// The motions are slow, so they move in steps rather than at the display's
// frame rate: every step of every animation falls on the same half-second
// clock (durations, keyframe offsets, step counts and delays are chosen so),
// so the page repaints at most twice a second for the whole backdrop instead
// of sixty times. The large layers (glows, grid) step on whole seconds only,
// as each of their steps repaints most of the window.
import type { JSX } from 'preact';
import { animation } from '../theme/animation';
import { palette } from '../theme/palette';
import { useMotionPaused } from './motion_pause';

// How far a glow reaches beyond its disc: the soft edge a blur of 80 px gave.
const GLOW_REACH = 160;

interface Orb {
  place: JSX.CSSProperties;
  size: number;
  rgb: string;
  alpha: number;
  animation: string;
}

const ORBS: Orb[] = [
  { place: { top: '-10%', left: '10%' }, size: 420, rgb: '59,140,245', alpha: 0.1, animation: animation('kv-orb1', '25s steps(5) infinite') },
  { place: { top: '40%', right: '-5%' }, size: 380, rgb: '139,92,246', alpha: 0.09, animation: animation('kv-orb2', '30s steps(15) infinite') },
  { place: { bottom: '-15%', left: '30%' }, size: 360, rgb: '34,211,238', alpha: 0.06, animation: animation('kv-orb3', '32s steps(8) infinite') },
  { place: { top: '15%', right: '25%' }, size: 260, rgb: '52,211,153', alpha: 0.05, animation: animation('kv-orb1', '20s steps(4) infinite reverse') },
];

// Durations in seconds; each dot rises in steps of half a second.
const PARTICLES = [
  { left: '12%', duration: 18, delay: 0 },
  { left: '27%', duration: 22, delay: 4 },
  { left: '44%', duration: 15, delay: 8 },
  { left: '61%', duration: 25, delay: 2 },
  { left: '76%', duration: 20, delay: 11 },
  { left: '90%', duration: 17, delay: 6 },
];
const PARTICLE_STEPS_PER_SECOND = 2;

// A disc of `size` with the falloff of a Gaussian blur: full colour inside,
// half at the disc's edge, gone GLOW_REACH further out.
function orb_style({ place, size, rgb, alpha, animation }: Orb): JSX.CSSProperties {
  const box = size + 2 * GLOW_REACH;
  const edge = (at: number) => `${((at / (box / 2)) * 100).toFixed(1)}%`;
  const radius = size / 2;
  return {
    ...place,
    position: 'absolute', width: box, height: box, margin: -GLOW_REACH, animation,
    background: `radial-gradient(closest-side,rgba(${rgb},${alpha}) ${edge(radius - GLOW_REACH / 2)},` +
      `rgba(${rgb},${alpha / 2}) ${edge(radius)},rgba(${rgb},0) 100%)`,
  };
}

export function Background() {
  const paused = useMotionPaused();
  return (
    <div
      aria-hidden="true"
      class="kv-bg"
      data-paused={paused ? '' : undefined}
      style={{ position: 'fixed', top: 0, left: 200, right: 0, bottom: 0, overflow: 'hidden', pointerEvents: 'none', zIndex: 0 }}
    >
      <div
        style={{
          // One cell larger than the layer, so the drift by one cell never shows an edge.
          position: 'absolute', top: -50, left: -50, right: 0, bottom: 0, opacity: 0.04,
          animation: animation('kv-gridMove', '20s steps(10) infinite'),
          backgroundImage: `linear-gradient(${palette.ac} 1px,transparent 1px),linear-gradient(90deg,${palette.ac} 1px,transparent 1px)`,
          backgroundSize: '50px 50px',
        }}
      />
      <div style={{ position: 'absolute', inset: 0, background: `radial-gradient(ellipse at center,transparent 40%,${palette.bg0} 100%)` }} />
      {ORBS.map((orb, i) => (
        <div key={i} style={orb_style(orb)} />
      ))}
      {PARTICLES.map((p, i) => (
        <div
          key={i}
          style={{
            position: 'absolute', bottom: -10, left: p.left, width: 3, height: 3, borderRadius: '50%',
            background: palette.ac2, opacity: 0, animation: animation('kv-particle', `${p.duration}s steps(${p.duration * PARTICLE_STEPS_PER_SECOND}) ${p.delay}s infinite`),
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
