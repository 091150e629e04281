import { describe, expect, it } from 'vitest';
import { MOTION_IDLE_MS, motion_state } from './motion';

describe('decorative motion', () => {
  const at = 1_000_000;
  it.each([
    ['focused, input just now', { hidden: false, focused: true, last_input: at }, { paused: false, recheck_in: MOTION_IDLE_MS }],
    ['focused, input a while ago', { hidden: false, focused: true, last_input: at - 12_000 }, { paused: false, recheck_in: MOTION_IDLE_MS - 12_000 }],
    ['one ms before the idle time', { hidden: false, focused: true, last_input: at - MOTION_IDLE_MS + 1 }, { paused: false, recheck_in: 1 }],
    ['at the idle time', { hidden: false, focused: true, last_input: at - MOTION_IDLE_MS }, { paused: true, recheck_in: null }],
    ['long without input', { hidden: false, focused: true, last_input: 0 }, { paused: true, recheck_in: null }],
    ['unfocused, input just now', { hidden: false, focused: false, last_input: at }, { paused: true, recheck_in: null }],
    ['hidden, input just now', { hidden: true, focused: true, last_input: at }, { paused: true, recheck_in: null }],
  ])('%s', (_, watch, expected) => {
    expect(motion_state(watch, at)).toEqual(expected);
  });
});
