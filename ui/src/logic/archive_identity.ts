// Whether the archive at the compared path is still the one the comparison
// was built from. The owner's download folder may have received another file
// under the same name since (a second download overwrites the first); an apply
// must write only what the owner looked at.
import type { ZipAnalysis } from '../native/compare_types';

export const ARCHIVE_CHANGED_TEXT = 'The archive changed since it was compared. Drop it again to compare it anew.';

const same_list = <T>(a: readonly T[], b: readonly T[], same: (x: T, y: T) => boolean): boolean =>
  a.length === b.length && a.every((x, i) => same(x, b[i]!));

/**
 * True when a fresh analysis of the archive names the same script, the same
 * resource folders and the same members (path and size, in archive order) as
 * the analysis the comparison came from.
 */
export function same_archive(compared: ZipAnalysis, now: ZipAnalysis): boolean {
  return (
    (compared.detected_script ?? null) === (now.detected_script ?? null) &&
    same_list(compared.resource_folders ?? [], now.resource_folders ?? [], (x, y) => x === y) &&
    same_list(compared.files ?? [], now.files ?? [], (x, y) => x.path === y.path && x.size === y.size)
  );
}
