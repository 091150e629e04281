// The Dashboard's figures and lines, from the scanned entries.
import type { AppConfig } from '../native/types';
import { no_recent_updates_text, type ServiceNotice } from './service_notice';
import type { ScriptEntry, ScriptStatus } from './types';

export const has_update = (st: ScriptStatus): boolean => st === 'update' || st === 'chained';

/** Distinct developers among the entries of registered partners. */
export function partner_count(entries: readonly ScriptEntry[]): number {
  const devs = new Set<string>();
  for (const e of entries) if (e.partner === 'premium' || e.partner === 'regular') devs.add(e.dev);
  return devs.size;
}

export interface DashboardStats {
  scripts: number;
  updates: number;
  conflicts: number;
  partners: number;
}

export function dashboard_stats(entries: readonly ScriptEntry[], partners: number, conflicts: number): DashboardStats {
  return { scripts: entries.length, updates: entries.filter((e) => has_update(e.st)).length, conflicts, partners };
}

/** The first three entries with an update, in list order. */
export const recent_updates = (entries: readonly ScriptEntry[]): ScriptEntry[] =>
  entries.filter((e) => has_update(e.st)).slice(0, 3);

/** The versions after the name in a recent-update line. */
export const update_versions = (e: ScriptEntry): string => ` v${e.v} → v${e.lv ?? '?'}`;

export function scan_button_label(scanning: boolean, folder_known: boolean): string {
  if (scanning) return 'Scanning...';
  return folder_known ? 'Rescan Server' : 'Select Server';
}

/** The settings written when the owner chooses a server folder: everything else back to its default. */
export const chosen_server_config = (server_path: string): AppConfig => ({
  server_path,
  auto_backup: true,
  max_backups: 10,
  backup_path: null,
});

/** The local time of day of a scan, as the "Last scan" line shows it. */
export const scan_time_text = (at: Date): string => at.toLocaleTimeString();

export interface ConflictLine {
  key: string;
  file: string;
}

/** One line per conflict file: its script and the file's path inside it. */
export function conflict_lines(conflicts: readonly { script_slug?: unknown; rel_path?: unknown }[]): ConflictLine[] {
  return conflicts.map((c, index) => {
    const slug = typeof c.script_slug === 'string' ? c.script_slug : '';
    const rel = typeof c.rel_path === 'string' ? c.rel_path : '';
    return { key: `${index}:${slug}/${rel}`, file: slug && rel ? `${slug}/${rel}` : slug || rel };
  });
}

/** A figure the service's catalogue decides, while it is not known. */
export const UNKNOWN_FIGURE = '—';

export const CHECKING_UPDATES_TEXT = 'Checking for updates...';

/** What the Dashboard knows of the service behind its entries. */
export interface ServiceState {
  /** The entries come from the scan alone; the service has not answered yet. */
  awaiting_service: boolean;
  /** The catalogue request of the last scan failed. */
  catalogue_failed: boolean;
}

/** Updates and partners come from the catalogue: known only once it answered. */
export const catalogue_known = (s: ServiceState): boolean => !s.awaiting_service && !s.catalogue_failed;

/** A catalogue figure as shown: the number, or "—" while it is unknown. */
export const catalogue_figure = (value: number, s: ServiceState): number | string =>
  catalogue_known(s) ? value : UNKNOWN_FIGURE;

/**
 * What the Recent Updates card says instead of update lines, or null when it
 * lists them: the last scan's failure (a folder that is not a server), the
 * wait for the service, or the text for an empty list.
 */
export function recent_updates_note(
  listed: number,
  state: ServiceState & { scan_error: string | null; notice: ServiceNotice | null },
): string | null {
  if (state.scan_error !== null) return state.scan_error;
  if (state.awaiting_service) return CHECKING_UPDATES_TEXT;
  if (listed > 0) return null;
  return no_recent_updates_text(state.notice);
}
