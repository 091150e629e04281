// The shared style sheet, rendered once at the root of the page.
import { FONT_FACES } from './fonts';
import { palette } from './palette';

export const SHARED_STYLE = `
${FONT_FACES}
*,*::before,*::after{box-sizing:border-box;margin:0;padding:0}
::-webkit-scrollbar{width:6px;height:6px}
::-webkit-scrollbar-track{background:transparent}
::-webkit-scrollbar-thumb{background:${palette.b1};border-radius:3px}
code{font-family:${palette.fm}}
button:hover{filter:brightness(1.08)}
:focus-visible{outline:2px solid ${palette.ac};outline-offset:2px}
[data-focus-inset]:focus-visible{outline-offset:-2px}
[role=dialog]:focus-visible{outline:none}
@keyframes kv-pulse{0%{opacity:1}50%{opacity:.3}100%{opacity:1}}
@keyframes kv-spin{from{transform:rotate(0deg)}to{transform:rotate(360deg)}}
@keyframes kv-up{from{opacity:0;transform:translateY(8px)}to{opacity:1;transform:translateY(0)}}
@keyframes kv-fade{from{opacity:0}to{opacity:1}}
@keyframes fadeIn{from{opacity:0;transform:translateY(8px)}to{opacity:1;transform:translateY(0)}}
@keyframes kv-particle{0%{transform:translateY(0);opacity:.7}100%{transform:translateY(-100vh);opacity:0}}
@keyframes kv-orb1{0%,100%{transform:translate(0,0) scale(1)}40%{transform:translate(80px,-60px) scale(1.1)}60%{transform:translate(-40px,50px) scale(.95)}}
@keyframes kv-orb2{0%,100%{transform:translate(0,0) scale(1)}50%{transform:translate(-90px,70px) scale(1.15)}}
@keyframes kv-orb3{0%,100%{transform:translate(0,0)}25%{transform:translate(60px,40px)}75%{transform:translate(-70px,-30px)}}
@keyframes kv-gridMove{from{transform:translate(0,0)}to{transform:translate(50px,50px)}}
.kv-bg[data-paused] *{animation-play-state:paused!important}
@media (prefers-reduced-motion:reduce){.kv-bg *{animation:none!important}}
`;

/** Names of the animations the sheet defines. */
export const ANIMATIONS = [
  'kv-pulse', 'kv-spin', 'kv-up', 'kv-fade', 'fadeIn',
  'kv-particle', 'kv-orb1', 'kv-orb2', 'kv-orb3', 'kv-gridMove',
] as const;
