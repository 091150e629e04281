// The Backups screen's texts: the note's count, the row's time and details,
// and the dialogs' questions and messages.
import type { BackupInfo } from '../native/types';
import { failure_text } from './failure';
import { format_size } from './sizes';

/** The folder the backup store uses by default for most owners of this platform. */
export const USUAL_BACKUP_FOLDER = '~/.config/Kestravon/backups';

/**
 * How the store finds its default folder: "backups" beside the settings file,
 * under ~/.config unless $APPDATA (first) or $XDG_CONFIG_HOME is set.
 */
export const BACKUP_FOLDER_RULE =
  'Kestravon/backups under $APPDATA when it is set, else under $XDG_CONFIG_HOME, else under ~/.config';

/** A folder as shown where space is short, and its whole text for the tooltip. */
export interface ShownFolder {
  text: string;
  tooltip: string;
}

/** What fits in a Settings value box (at most 280 px of 11 px code font). */
export const FOLDER_TEXT_MAX = 38;

/** The folder with the home folder written as "~". */
function under_home(folder: string, home: string): string {
  if (home === '' || home === '/') return folder;
  if (folder === home) return '~';
  return folder.startsWith(`${home}/`) ? `~${folder.slice(home.length)}` : folder;
}

/**
 * A path cut to at most `max` characters: its first part, "…" and as many of
 * its last parts as fit, so that the folder's own name stays; a last part too
 * long for that keeps its end.
 */
export function shortened_path(path: string, max: number): string {
  if (path.length <= max) return path;
  const separator = path.includes('/') || !path.includes('\\') ? '/' : '\\';
  const parts = path.split(separator);
  // A path from the root keeps its first folder: "/tmp", not "".
  const head_count = parts[0] === '' ? 2 : 1;
  const head = parts.slice(0, head_count).join(separator);
  const rest = parts.slice(head_count);
  const joined = (tail: string[]) => `${head}${separator}…${separator}${tail.join(separator)}`;
  let taken = rest.length;
  while (taken > 0 && joined(rest.slice(rest.length - taken)).length > max) taken -= 1;
  if (taken > 0) return joined(rest.slice(rest.length - taken));
  return `…${path.slice(path.length - (max - 1))}`;
}

/**
 * Where backups go while no folder is chosen: the folder the shell named,
 * cut to `max` characters, with its whole text as the tooltip; without the
 * shell's word, the usual folder with the rule as the tooltip.
 */
export function default_backup_folder(
  folders: { default_backup_folder: string; home_folder: string } | null,
  max = FOLDER_TEXT_MAX,
): ShownFolder {
  if (folders === null) return { text: USUAL_BACKUP_FOLDER, tooltip: BACKUP_FOLDER_RULE };
  const folder = folders.default_backup_folder;
  return { text: shortened_path(under_home(folder, folders.home_folder), max), tooltip: folder };
}

/** The note's noun after the count: "backup" for exactly one, else "backups". */
export const backup_word = (n: number): string => (n === 1 ? 'backup' : 'backups');

/** The note's "N backup(s)". */
export const backup_count_text = (n: number): string => `${n} ${backup_word(n)}`;

/** `created_at` read as a date; null when it names none. */
function read_date(text: string): Date | null {
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? null : date;
}

// Made once: building a formatter per call costs far more than formatting,
// which shows with hundreds of rows.
let row_date: Intl.DateTimeFormat | undefined;
let row_time: Intl.DateTimeFormat | undefined;

/** The row's time: the local date, a blank, the local time as two-digit hours and minutes. */
export function backup_row_time(created_at: string): string {
  const date = read_date(created_at);
  if (!date) return created_at;
  row_date ??= new Intl.DateTimeFormat();
  row_time ??= new Intl.DateTimeFormat([], { hour: '2-digit', minute: '2-digit' });
  return `${row_date.format(date)} ${row_time.format(date)}`;
}

/** The row's details under the time. */
export const backup_row_details = (b: Pick<BackupInfo, 'file_count' | 'size_bytes' | 'reason'>): string =>
  `${b.file_count} files · ${format_size(b.size_bytes)} · ${b.reason}`;

export function rollback_question(b: Pick<BackupInfo, 'script_slug' | 'created_at'>): string {
  const date = read_date(b.created_at);
  const when = date ? date.toLocaleString() : b.created_at;
  return `Rollback ${b.script_slug} to backup from ${when}?\n\nThis will replace ALL current files with the backup version.`;
}

export const delete_question = (id: string): string => `Delete backup ${id}? This cannot be undone.`;

export const restored_message = (b: Pick<BackupInfo, 'script_slug' | 'id'>): string =>
  `Restored ${b.script_slug} from backup ${b.id}`;

export const restore_failed_message = (failure: unknown): string => `Restore failed: ${failure_text(failure)}`;

export const deleted_message = (id: string): string => `Deleted backup ${id}`;

export const delete_failed_message = (failure: unknown): string => `Delete failed: ${failure_text(failure)}`;

/** What the list shows after `list_backups` answered; null (outside the window) changes nothing. */
export function listed_backups(reply: { backups?: unknown; total_size?: unknown } | null):
  { backups: BackupInfo[]; total: number } | null {
  if (reply === null || typeof reply !== 'object') return null;
  return {
    backups: Array.isArray(reply.backups) ? (reply.backups as BackupInfo[]) : [],
    total: typeof reply.total_size === 'number' ? reply.total_size : 0,
  };
}
