// Keyboard use of controls that are not buttons of their own (rows, cells,
// section headers): Enter and Space work them as a click does.
import type { JSX } from 'preact';

/** Whether a key press works the control it was pressed on; a press on a control inside it does not. */
export const activates = (event: KeyboardEvent): boolean =>
  (event.key === 'Enter' || event.key === ' ') && event.target === event.currentTarget && !event.repeat;

/**
 * The attributes that make an element a control that Tab reaches and that
 * Enter and Space work, passing on whether Shift was held.
 */
export function key_control(act: (shift: boolean) => void): {
  role: 'button';
  tabIndex: 0;
  onKeyDown: (event: JSX.TargetedKeyboardEvent<HTMLElement>) => void;
} {
  return {
    role: 'button',
    tabIndex: 0,
    onKeyDown: (event) => {
      if (!activates(event)) return;
      // Space would scroll the list the control sits in.
      event.preventDefault();
      act(event.shiftKey);
    },
  };
}
