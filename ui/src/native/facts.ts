// The facts the shell hands the page at start, read synchronously: the page
// needs them for its first render, and they never change.
import type { ShellFacts } from './types';

export interface MachineFolders {
  /** Where the backup store keeps backups while no backup folder is chosen. */
  default_backup_folder: string;
  /** The user's home folder; "" when unknown. */
  home_folder: string;
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

/** The shell's folders, or null outside the window (or from a shell that gives none). */
export function machine_folders(): MachineFolders | null {
  const facts: ShellFacts | undefined = typeof window === 'undefined' ? undefined : window.__KESTRAVON__?.facts;
  const folder = text(facts?.defaultBackupFolder);
  if (folder === '') return null;
  return { default_backup_folder: folder, home_folder: text(facts?.homeFolder) };
}
