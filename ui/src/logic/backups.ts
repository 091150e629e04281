// The Backups screen's texts: the note's count, the row's time and details,
// and the dialogs' questions and messages.
import type { BackupInfo } from '../native/types';
import { failure_text } from './failure';
import { format_size } from './sizes';

/**
 * Where the backup store keeps backups by default on this platform: the folder
 * "backups" beside the settings file, which lives under ~/.config unless
 * $APPDATA (first) or $XDG_CONFIG_HOME is set. The usual case comes first, so
 * that a shortened text still names it.
 */
export const DEFAULT_BACKUP_LOCATION =
  '~/.config/Kestravon/backups (or Kestravon/backups under $APPDATA, else $XDG_CONFIG_HOME, when set)';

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
