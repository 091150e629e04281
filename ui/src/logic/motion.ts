// When the window's decorative motion (the animated background, the pulse
// around the tour's lit element) is held still: while nobody can be watching
// it. Each moving step repaints most of the window on the CPU, so a window
// left alone would otherwise keep a good part of a core busy.

/** How long the window may go without input before its motion stops. */
export const MOTION_IDLE_MS = 30_000;

export interface MotionWatch {
  /** The page is not shown (minimised, on another workspace). */
  hidden: boolean;
  /** The window has the keyboard focus. */
  focused: boolean;
  /** When the owner last moved the pointer, clicked, scrolled or typed (ms). */
  last_input: number;
}

export interface MotionState {
  paused: boolean;
  /** In how many ms the state changes unless an event comes first; null when only an event changes it. */
  recheck_in: number | null;
}

export function motion_state(watch: MotionWatch, now: number): MotionState {
  if (watch.hidden || !watch.focused) return { paused: true, recheck_in: null };
  const left = MOTION_IDLE_MS - (now - watch.last_input);
  return left > 0 ? { paused: false, recheck_in: left } : { paused: true, recheck_in: null };
}
