// The lines CompareLog shows while the wizard analyses, compares and applies.
import type { AlienApplyResult, ComparisonSummary, ZipAnalysis } from '../native/compare_types';
import type { PaletteKey } from '../theme/palette';
import type { WebManifest, WebScript } from '../service/types';
import { choice_files, kept_config_count, type ChoiceSubject, type Choices } from './compare_choices';

export type LogType = 'ok' | 'wn' | 'er' | 'ac' | 'ac2' | 'dim';

export interface LogLine {
  ty: LogType;
  label: string;
  msg: string;
  /** Local time of day the line was added. */
  t: string;
}

/** A line before it is stamped with its time. */
export type LogEntry = Omit<LogLine, 't'>;

export const LOG_COLOURS: Readonly<Record<LogType, PaletteKey>> = {
  ok: 'ok',
  wn: 'wn',
  er: 'er',
  ac: 'ac',
  ac2: 'ac2',
  dim: 't3',
};

const entry = (ty: LogType, label: string, msg: string): LogEntry => ({ ty, label, msg });

/** Two-digit hours, minutes and seconds in the user's time format. */
export function log_time(at: Date): string {
  return at.toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit', second: '2-digit' });
}

/** The last segment of a path split at "/" and "\". */
export function file_name(path: string): string {
  const parts = path.split(/[/\\]/);
  return parts[parts.length - 1] ?? path;
}

export const scanning_line = (zip_path: string) => entry('ac', 'Scanning', `${file_name(zip_path)}...`);

export function analysis_lines(analysis: ZipAnalysis): LogEntry[] {
  const folders = analysis.resource_folders ?? [];
  const found = folders.length > 0 ? folders.join(', ') : (analysis.detected_script ?? '');
  const mib = (analysis.total_size / 1024 / 1024).toFixed(1);
  return [
    entry('ok', 'Found', `${folders.length} resources: ${found}`),
    entry('dim', 'Size', `${analysis.total_files} files · ${mib} MB`),
  ];
}

export const registered_line = (scripts: readonly WebScript[]) =>
  entry('ok', 'Registered', scripts.map((s) => `${s.slug ?? ''} (${s.partner_name ?? ''})`).join(', '));

export function manifest_line(slug: string, manifest: WebManifest): LogEntry {
  const changed = manifest.changed_files ?? [];
  const tail = changed.length > 0 ? ` — ${changed.length} changed files` : '';
  return entry('ac', 'Manifest', `${slug} v${manifest.version ?? ''}${tail}`);
}

export const UNREGISTERED_LINE = entry('wn', 'Unregistered', 'Script not registered — Alien Mode');
export const COMPARING_LINE = entry('ac2', 'Comparing', 'with local server files...');

/** What the comparison found, then the "Done" line with its counts. */
export function comparison_lines(s: ComparisonSummary): LogEntry[] {
  const lines: LogEntry[] = [];
  if (s.escrow_count > 0) lines.push(entry('wn', 'Escrow', `${s.escrow_count} encrypted files detected (auto-replace)`));
  if (s.config_conflict_count > 0)
    lines.push(entry('wn', 'Configs', `${s.config_conflict_count} config files with local modifications`));
  if (s.modified_count > 0) lines.push(entry('ac', 'Modified', `${s.modified_count} files changed by developer`));
  if (s.deleted_count > 0) lines.push(entry('dim', 'Deleted', `${s.deleted_count} files removed in new version`));
  let done =
    `${s.unchanged_count} unchanged · ${s.modified_count} modified · ` +
    `${s.config_conflict_count} conflicts · ${s.escrow_count} escrow`;
  if (s.deleted_count > 0) done += ` · ${s.deleted_count} deleted`;
  lines.push(entry('ok', 'Done', done));
  return lines;
}

export const error_line = (text: string) => entry('er', 'Error', text);

export const BACKUP_START_LINE = entry('ac', 'Backup', 'Creating full backup...');
export const BACKUP_DONE_LINE = entry('ok', 'Backup', '✓ Backup created');

/** The lines while `alien_apply` runs: the escrow files it replaces. */
export function apply_start_lines(comparison: ChoiceSubject): LogEntry[] {
  const escrow = comparison.escrow_files.length;
  return escrow > 0 ? [entry('dim', 'Escrow', `Replacing ${escrow} encrypted files...`)] : [];
}

/**
 * One line per file the owner decided on, saying what the apply did with it.
 * Encrypted files have no line of their own: the escrow lines count them.
 */
export function apply_file_lines(comparison: ChoiceSubject, choices: Choices): LogEntry[] {
  const line = ({ path }: { path: string }) => {
    const choice = choices.get(path);
    if (choice === 'merge') return entry('ac2', 'Merge', `${path} → custom merge applied`);
    if (choice === 'accept') return entry('ac2', 'Apply', `${path} → accepting new version`);
    return entry('wn', 'Skip', `${path} → keeping local version`);
  };
  return [...choice_files(comparison).map(line), ...comparison.config_conflicts.map(line)];
}

/**
 * The lines after `alien_apply` answered. Every success text is said here,
 * once the command succeeded: the backup only when it reports one.
 */
export function apply_result_lines(result: AlienApplyResult, comparison: ChoiceSubject, choices: Choices): LogEntry[] {
  if (result.success !== true) {
    return [
      error_line(`✗ Update failed: ${result.message ?? ''}`),
      ...(result.errors ?? []).map((e) => error_line(`  ${e}`)),
    ];
  }
  const lines: LogEntry[] = [];
  const ids = result.backup_ids ?? [];
  const escrow = comparison.escrow_files.length;
  if (ids.length > 0) lines.push(BACKUP_DONE_LINE);
  lines.push(...apply_file_lines(comparison, choices));
  if (ids.length > 0) lines.push(entry('ok', 'Backup', `✓ ${ids.join(', ')}`));
  if (escrow > 0) lines.push(entry('ok', 'Escrow', `✓ ${escrow} escrow files replaced`));
  const kept = kept_config_count(comparison, choices);
  lines.push(entry('ok', 'Done', `✓ Update complete! ${result.applied ?? 0} updated, ${kept} kept, ${escrow} escrow`));
  return lines;
}

/** The result panel's "Backup Created" figure: 1 when the apply reports a backup, else 0. */
export const backup_created_count = (result: AlienApplyResult): number => ((result.backup_ids ?? []).length > 0 ? 1 : 0);

export const apply_error_line = (text: string) => error_line(`✗ Apply error: ${text}`);

/** A failure's text: the command's message, or the request's error. */
export function failure_text(failure: unknown): string {
  if (typeof failure === 'string') return failure;
  if (failure instanceof Error) return failure.message;
  return String(failure);
}
