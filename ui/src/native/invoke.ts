// Calls into the program's commands through the window's command bridge.
import { load_shell } from './load';

export type CommandArgs = Record<string, unknown>;

/**
 * Runs a command. Resolves with its reply; rejects with the command's own
 * message text, unchanged. Outside the window (no bridge) it warns on the
 * console and resolves with null.
 */
export async function invoke_native<T = unknown>(cmd: string, args: CommandArgs = {}): Promise<T | null> {
  const shell = await load_shell();
  if (!shell) {
    console.warn(`[Kestravon] Command "${cmd}" is unavailable: the page runs in browser mode, without the native bridge.`);
    return null;
  }
  return (await shell.invoke(cmd, args)) as T;
}

/** Message of the direct call when the page has no bridge. */
export function bridge_missing_message(cmd: string): string {
  return `Command ${cmd} is unavailable outside the Kestravon window`;
}

/**
 * The direct call the Conflicts screen and the Smart Compare wizard use: like
 * invoke_native, but outside the window it fails instead of yielding null.
 * A command's failure rejects with its message text.
 */
export async function invoke_direct<T = unknown>(cmd: string, args: CommandArgs = {}): Promise<T> {
  const shell = await load_shell();
  if (!shell) throw bridge_missing_message(cmd);
  return (await shell.invoke(cmd, args)) as T;
}
