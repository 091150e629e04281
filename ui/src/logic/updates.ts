// The Updates screen: which entries it lists and each one's newest manifest.
import type { WebManifest } from '../service/types';
import { has_update } from './dashboard';
import type { ScriptEntry } from './types';

export const update_entries = (entries: readonly ScriptEntry[]): ScriptEntry[] => entries.filter((e) => has_update(e.st));

/** The header's count; without the service's catalogue the count is unknown, not 0. */
export const updates_count_text = (count: number, catalogue_failed = false): string =>
  catalogue_failed
    ? 'Updates unknown — the service could not be reached'
    : `${count} script${count === 1 ? '' : 's'} have new versions published by developers`;

/** The key an entry's manifests carry: the matched script's slug, else its name. */
export const manifest_key = (e: ScriptEntry): string => e.slug ?? e.name;

const time_of = (m: WebManifest): number => {
  const t = m.created_at === undefined ? NaN : Date.parse(m.created_at);
  return Number.isNaN(t) ? -Infinity : t;
};

/** The latest-published manifest whose `script_slug` (else `slug`) is the key; the earlier one on a tie. */
export function newest_manifest(manifests: readonly WebManifest[], key: string): WebManifest | undefined {
  let newest: WebManifest | undefined;
  for (const m of manifests) {
    if ((m.script_slug ?? m.slug) !== key) continue;
    if (newest === undefined || time_of(m) > time_of(newest)) newest = m;
  }
  return newest;
}

export const changelog_lines = (changelog: string): string[] => changelog.split('\n');

/** The publication date as a local date; no text for an unreadable date. */
export function published_text(created_at: string | undefined): string {
  const at = created_at === undefined ? NaN : Date.parse(created_at);
  return Number.isNaN(at) ? '' : `Published ${new Date(at).toLocaleDateString()}`;
}

export const version_change = (e: ScriptEntry): string => `v${e.v} → v${e.lv ?? '?'}`;
