// A modal dialog's hold on the keyboard. While it is open the focus stays in
// it: it moves in when the dialog opens, Tab and Shift+Tab cycle through its
// controls, focus that lands behind it (a click on a dimmed layer) comes back,
// and Escape does what the dialog's own close or skip control does. When it
// closes, the focus returns to the control that had it before.
import type { RefObject } from 'preact';
import { useEffect, useRef } from 'preact/hooks';

const FOCUSABLE = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[tabindex]:not([tabindex="-1"])',
].join(',');

/** The dialog's controls in Tab order (document order: none of them sets a positive tabindex). */
export const focusable_in = (root: HTMLElement): HTMLElement[] => [...root.querySelectorAll<HTMLElement>(FOCUSABLE)];

/** The control Tab (or Shift+Tab) moves to from `at` (-1: from outside), cycling at either end. */
export function cycled(at: number, count: number, back: boolean): number {
  if (at < 0) return back ? count - 1 : 0;
  return (at + (back ? count - 1 : 1)) % count;
}

/** Open dialogs, the latest last: only the latest holds the keyboard. */
const open_dialogs: object[] = [];

export interface ModalOptions {
  /** Whether the dialog is shown now (a dialog that loads first opens later). */
  open?: boolean;
  /**
   * Where the focus goes when the dialog opens: its first control, or the
   * dialog itself (for a large one that the owner reads before acting). A
   * control marked `data-autofocus` is taken before either.
   */
  start?: 'first' | 'dialog';
}

/**
 * Holds the keyboard in the element of `ref` (a `role="dialog"` element with
 * tabIndex -1) while it is open; `on_escape` runs on Escape.
 */
export function useModal(ref: RefObject<HTMLElement>, on_escape: () => void, { open = true, start = 'first' }: ModalOptions = {}) {
  const escape = useRef(on_escape);
  escape.current = on_escape;

  useEffect(() => {
    const root = ref.current;
    if (!open || !root) return;
    const token = {};
    open_dialogs.push(token);
    const opener = document.activeElement instanceof HTMLElement && document.activeElement !== document.body
      ? document.activeElement
      : null;
    const enter = () => {
      const marked = root.querySelector<HTMLElement>('[data-autofocus]');
      (marked ?? (start === 'first' ? focusable_in(root)[0] : undefined) ?? root).focus();
    };
    if (!root.contains(document.activeElement)) enter();

    const holds = () => open_dialogs[open_dialogs.length - 1] === token;
    const on_key = (event: KeyboardEvent) => {
      if (!holds()) return;
      if (event.key === 'Escape') {
        event.preventDefault();
        event.stopPropagation();
        escape.current();
        return;
      }
      if (event.key !== 'Tab' || event.altKey || event.ctrlKey || event.metaKey) return;
      event.preventDefault();
      const items = focusable_in(root);
      if (items.length === 0) {
        root.focus();
        return;
      }
      items[cycled(items.indexOf(document.activeElement as HTMLElement), items.length, event.shiftKey)]!.focus();
    };
    const on_focus_in = (event: FocusEvent) => {
      if (holds() && event.target instanceof Node && !root.contains(event.target)) enter();
    };
    document.addEventListener('keydown', on_key, true);
    document.addEventListener('focusin', on_focus_in);
    return () => {
      document.removeEventListener('keydown', on_key, true);
      document.removeEventListener('focusin', on_focus_in);
      open_dialogs.splice(open_dialogs.indexOf(token), 1);
      if (opener?.isConnected) opener.focus();
    };
  }, [open]);
}
