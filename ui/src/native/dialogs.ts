// The native pickers: the server folder and an update archive.
import { load_shell } from './load';

export const SERVER_FOLDER_TITLE = 'Select FiveM Server Directory';

/** The chosen folder, or null when cancelled or when no dialog is available. Never fails. */
export async function pick_server_folder(): Promise<string | null> {
  try {
    const shell = await load_shell();
    if (!shell) throw new Error('no native dialog');
    const reply = await shell.dialog.open({ directory: true, title: SERVER_FOLDER_TITLE });
    return typeof reply === 'string' ? reply : null;
  } catch (err) {
    console.warn('[Kestravon] The folder dialog is unavailable:', err);
    return null;
  }
}

/** The path in a picker's reply: the text, else its `path`, else the reply itself. */
export function picked_path(reply: unknown): unknown {
  if (typeof reply === 'string') return reply;
  if (reply !== null && typeof reply === 'object' && 'path' in reply) {
    const path = (reply as { path: unknown }).path;
    if (path) return path;
  }
  return reply;
}

/** A single ZIP archive, or null when cancelled or failed (the failure goes to the console). */
export async function pick_archive(): Promise<string | null> {
  try {
    const shell = await load_shell();
    if (!shell) throw new Error('no native dialog');
    const reply = await shell.dialog.open({ filters: [{ name: 'ZIP', extensions: ['zip'] }] });
    const path = picked_path(reply);
    return typeof path === 'string' && path !== '' ? path : null;
  } catch (err) {
    console.error('[Kestravon] The archive dialog failed:', err);
    return null;
  }
}
