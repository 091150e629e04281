// What the comparison view shows: its summary tiles, the developer banner and small row texts.
import type { ComparisonSummary } from '../native/compare_types';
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
