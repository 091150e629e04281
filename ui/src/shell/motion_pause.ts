// Whether the window's decorative motion runs, shared by every piece that
// moves for show (one set of listeners however many pieces use it). It stops
// while the page is hidden, while the window is unfocused, and after a spell
// without input; the owner's next input or focus starts it again at once.
import { useEffect, useState } from 'preact/hooks';
import { motion_state } from '../logic/motion';

type Listener = (paused: boolean) => void;

const INPUTS = ['pointermove', 'pointerdown', 'keydown', 'wheel', 'touchstart'] as const;
const listeners = new Set<Listener>();
let paused = false;
let last_input = 0;
let timer: ReturnType<typeof setTimeout> | undefined;

function update(): void {
  clearTimeout(timer);
  timer = undefined;
  const state = motion_state(
    { hidden: document.visibilityState === 'hidden', focused: document.hasFocus(), last_input }, Date.now());
  if (state.recheck_in !== null) timer = setTimeout(update, state.recheck_in);
  if (state.paused === paused) return;
  paused = state.paused;
  for (const listener of listeners) listener(paused);
}

// Runs on every pointer move: it only notes the time, unless the motion is
// held still and should start again.
function on_input(): void {
  last_input = Date.now();
  if (paused) update();
}

function start(): void {
  last_input = Date.now();
  paused = false;
  for (const name of INPUTS) window.addEventListener(name, on_input, { capture: true, passive: true });
  window.addEventListener('focus', update);
  window.addEventListener('blur', update);
  document.addEventListener('visibilitychange', update);
  update();
}

function stop(): void {
  for (const name of INPUTS) window.removeEventListener(name, on_input, { capture: true });
  window.removeEventListener('focus', update);
  window.removeEventListener('blur', update);
  document.removeEventListener('visibilitychange', update);
  clearTimeout(timer);
  timer = undefined;
}

/** Calls `listener` whenever the motion stops or starts; returns the operation that ends it. */
export function watch_motion(listener: Listener): () => void {
  if (listeners.size === 0) start();
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
    if (listeners.size === 0) stop();
  };
}

/** True while the window's decorative motion is held still. */
export function useMotionPaused(): boolean {
  const [held, set_held] = useState(() => (listeners.size > 0 ? paused : document.visibilityState === 'hidden' || !document.hasFocus()));
  useEffect(() => {
    const end = watch_motion(set_held);
    set_held(paused);
    return end;
  }, []);
  return held;
}
