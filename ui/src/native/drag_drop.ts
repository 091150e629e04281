// Files dragged onto the window, as delivered by the shell.
import { load_shell } from './load';
import type { DragDropEvent } from './types';

/**
 * Registers a listener for the window's drag-and-drop events and resolves with
 * the operation that removes it. Fails outside the window.
 */
export async function listen_drag_drop(listener: (event: DragDropEvent) => void): Promise<() => void> {
  const shell = await load_shell();
  if (!shell) throw new Error('Window drag-and-drop is unavailable outside the Kestravon window');
  const unlisten = shell.window.onDragDrop(listener);
  return () => unlisten();
}
