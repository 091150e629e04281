// Joins the scanned resources with the service's catalogue and manifests into
// one row per resource. Indexes both lists once, so the work is linear.
import type { RecordId, WebManifest, WebScript } from '../service/types';
import { detect_framework } from './framework';
import type { ScannedResource, ScriptEntry } from './types';
import { is_newer_version } from './versions';

const has_bundle = (id: RecordId | undefined): id is RecordId => id !== undefined && id !== '';

function push<K, V>(map: Map<K, V[]>, key: K, value: V): void {
  const list = map.get(key);
  if (list) list.push(value);
  else map.set(key, [value]);
}

/** Per bundle: how many of its member entries are installed, and how often each slug occurs. */
interface BundleCounts {
  installed: number;
  per_slug: Map<string, number>;
}

function count_bundles(catalogue: readonly WebScript[], installed: ReadonlySet<string>): Map<RecordId, BundleCounts> {
  const bundles = new Map<RecordId, BundleCounts>();
  for (const script of catalogue) {
    if (!has_bundle(script.bundle_id) || script.slug === undefined) continue;
    let counts = bundles.get(script.bundle_id);
    if (!counts) bundles.set(script.bundle_id, (counts = { installed: 0, per_slug: new Map() }));
    // Only installed members count, and only installed slugs are ever looked up.
    if (installed.has(script.slug)) {
      counts.installed += 1;
      counts.per_slug.set(script.slug, (counts.per_slug.get(script.slug) ?? 0) + 1);
    }
  }
  return bundles;
}

/** Catalogue positions whose slug or name equals the resource's slug, in catalogue order. */
function candidates_of(slug: string, by_slug: Map<string, number[]>, by_name: Map<string, number[]>): number[] {
  const a = by_slug.get(slug) ?? [];
  const b = by_name.get(slug) ?? [];
  if (b.length === 0) return a;
  if (a.length === 0) return b;
  const merged: number[] = [];
  let i = 0;
  let j = 0;
  while (i < a.length || j < b.length) {
    const next = j >= b.length || (i < a.length && a[i]! <= b[j]!) ? a[i++]! : b[j++]!;
    if (merged[merged.length - 1] !== next) merged.push(next);
  }
  return merged;
}

function unmatched_entry(resource: ScannedResource): ScriptEntry {
  const fw = detect_framework(resource.slug);
  return {
    id: resource.slug,
    name: resource.slug,
    dev: fw ?? 'Unknown',
    v: resource.version || '?',
    st: fw ? 'framework' : 'untracked',
    f: resource.file_count,
    partner: fw ? 'framework' : 'none',
    framework: fw,
    bundle_name: null,
  };
}

/** One entry per resource, in the order of `resources`; an absent list counts as empty. */
export function match_local_scripts(
  resource_list: readonly ScannedResource[] | null | undefined,
  catalogue_list: readonly WebScript[] | null | undefined,
  manifest_list: readonly WebManifest[] | null | undefined,
): ScriptEntry[] {
  // An absent list counts as empty: a scan or a reply without its list must not break the screens.
  const resources = resource_list ?? [];
  const catalogue = catalogue_list ?? [];
  const manifests = manifest_list ?? [];
  const installed = new Set(resources.map((r) => r.slug));
  const bundles = count_bundles(catalogue, installed);
  // Index only what some resource can reach: scripts whose slug or name is
  // installed, and the manifests of those scripts' slugs.
  const by_slug = new Map<string, number[]>();
  const by_name = new Map<string, number[]>();
  const candidate_slugs = new Set<string>();
  catalogue.forEach((script, index) => {
    let candidate = false;
    if (script.slug !== undefined && installed.has(script.slug)) {
      push(by_slug, script.slug, index);
      candidate = true;
    }
    if (script.name !== undefined && installed.has(script.name)) {
      push(by_name, script.name, index);
      candidate = true;
    }
    if (candidate && script.slug !== undefined) candidate_slugs.add(script.slug);
  });
  const manifests_by_slug = new Map<string, WebManifest[]>();
  for (const manifest of manifests) {
    if (manifest.script_slug !== undefined && candidate_slugs.has(manifest.script_slug)) {
      push(manifests_by_slug, manifest.script_slug, manifest);
    }
  }

  return resources.map((resource): ScriptEntry => {
    const slug = resource.slug;
    const candidates = candidates_of(slug, by_slug, by_name);
    if (candidates.length === 0) return unmatched_entry(resource);

    let pick = catalogue[candidates[0]!]!;
    if (candidates.length > 1) {
      let best = -1;
      for (const index of candidates) {
        const script = catalogue[index]!;
        if (!has_bundle(script.bundle_id)) continue;
        const counts = bundles.get(script.bundle_id);
        // Members other than this resource itself that are installed.
        const score = counts ? counts.installed - (counts.per_slug.get(slug) ?? 0) : 0;
        if (score > best) {
          best = score;
          pick = script;
        }
      }
      console.log(
        `[Bundle] ${slug}: ${candidates.length} matches, picked ${pick.bundle_name ?? 'unbundled'} (score: ${best})`,
      );
    }

    const local = resource.version || 'unknown';
    const latest = pick.latest_version;
    const differs = latest !== undefined && latest !== '' && local !== latest && local !== 'unknown';
    let newer = 0;
    for (const manifest of (pick.slug !== undefined && manifests_by_slug.get(pick.slug)) || []) {
      const same_bundle =
        !has_bundle(pick.bundle_id) || !has_bundle(manifest.bundle_id) || manifest.bundle_id === pick.bundle_id;
      if (same_bundle && manifest.version !== undefined && is_newer_version(manifest.version, local)) newer += 1;
    }

    const entry: ScriptEntry = {
      id: pick.id !== undefined && pick.id !== '' ? pick.id : slug,
      name: pick.name || slug,
      dev: pick.partner_name || 'Unknown',
      v: local,
      st: differs && newer > 1 ? 'chained' : differs ? 'update' : 'current',
      f: resource.file_count,
      partner: pick.partner_tier === 'premium' ? 'premium' : 'regular',
      framework: null,
      bundle_name: pick.bundle_name ?? null,
    };
    if (latest !== undefined) entry.lv = latest;
    if (newer > 1) entry.skip = newer;
    if (pick.slug !== undefined) entry.slug = pick.slug;
    return entry;
  });
}
