// What the comparison view shows: its summary tiles, the developer banner and small row texts.
import type { AlienComparison, ComparisonSummary, ZipAnalysis } from '../native/compare_types';
import type { PaletteKey } from '../theme/palette';
import type { WebManifest, WebScript } from '../service/types';

export interface SummaryTile {
  label: string;
  value: number;
  line: string;
  colour: PaletteKey;
}

/** Five tiles, six when the archive brings new files. */
export function summary_tiles(s: ComparisonSummary): SummaryTile[] {
  const tiles: SummaryTile[] = [
    { label: 'Unchanged', value: s.unchanged_count, line: 'No changes needed', colour: 'ok' },
    { label: 'Modified', value: s.modified_count, line: 'Review changes', colour: 'ac' },
    { label: 'Config Conflicts', value: s.config_conflict_count, line: 'Your edits detected', colour: 'wn' },
  ];
  if (s.new_count > 0) tiles.push({ label: 'New Files', value: s.new_count, line: 'From developer', colour: 'ac2' });
  tiles.push(
    { label: 'Escrow', value: s.escrow_count, line: 'Auto-replace', colour: 'pr' },
    { label: 'Deleted', value: s.deleted_count, line: 'Removed in new version', colour: 'er' },
  );
  return tiles;
}

/** The line of the "Developer Changed Files Available" banner; null when the manifest lists no files. */
export function developer_banner_line(registered: readonly WebScript[], manifest: WebManifest | null): string | null {
  const changed = manifest?.changed_files ?? [];
  if (changed.length === 0) return null;
  const partner = registered.length > 0 ? (registered[0]!.partner_name ?? '') : 'Developer';
  return `${partner} specified ${changed.length} changed files for v${manifest?.version ?? ''}.`;
}

export const files_badge = (n: number) => `${n} files`;

/** The icon of an edited configuration file's row. */
export const config_icon = (path: string) => (path.endsWith('.json') ? '🌐' : '⚙️');

/** The subtitle under the heading. */
export function compare_subtitle(analysis: { detected_script?: string | null } | null, portal_host: string): string {
  if (!analysis) return `Download update from ${portal_host}, drop here for Smart Compare`;
  return analysis.detected_script || 'ZIP Analysis';
}

/** The apply bar's second line when every resource of the archive is installed. */
export const FULL_BACKUP_NOTE = 'A full backup will be created before any changes.';

/**
 * What the apply will do to what is on disk, said before it runs. Nothing is
 * backed up or written when none of the archive's resources is installed (the
 * apply stops then); resources new to the server are added beside the
 * installed ones and have nothing to back up.
 */
export function apply_note(
  comparison: Pick<AlienComparison, 'unchanged' | 'modified' | 'config_conflicts' | 'deleted' | 'new_resources'>,
  archive_names: readonly string[],
): string {
  const installed =
    comparison.unchanged.length + comparison.modified.length + comparison.config_conflicts.length + comparison.deleted.length > 0;
  if (!installed) {
    const names = archive_names.length > 0 ? archive_names.join(', ') : 'This resource';
    return `${names}: not installed on this server. Nothing will be backed up or changed: only installed resources can be updated.`;
  }
  if (comparison.new_resources.length > 0) {
    return `${FULL_BACKUP_NOTE} New on this server, added with nothing to back up: ${comparison.new_resources.join(', ')}.`;
  }
  return FULL_BACKUP_NOTE;
}

/** The names an archive's resources go by: its resource folders, else its detected script. */
export function archive_names(analysis: Pick<ZipAnalysis, 'resource_folders' | 'detected_script'> | null): string[] {
  const folders = analysis?.resource_folders ?? [];
  if (folders.length > 0) return [...folders];
  return analysis?.detected_script ? [analysis.detected_script] : [];
}
