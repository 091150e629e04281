// The server scan the Dashboard, Scripts and Updates screens share: scan the
// folder, fetch the catalogue and the manifests, join them into entries.
import type { WebManifest, WebScript } from '../service/types';
import { failure_text } from './failure';
import { match_local_scripts } from './match';
import type { ListFailures } from './service_notice';
import type { ScannedResource, ScriptEntry } from './types';

/** What a scan reads from; the screens pass the native command and the service client. */
export interface ScanSources {
  scan: (server_path: string) => Promise<{ scripts?: readonly ScannedResource[] | null } | null>;
  scripts: () => Promise<WebScript[]>;
  manifests: () => Promise<WebManifest[]>;
}

export interface ScanOutcome {
  entries: ScriptEntry[];
  manifests: WebManifest[];
  /** Why the catalogue or the manifest request failed, for the screens' notice. */
  failures: ListFailures;
}

/** A list request's answer, or the empty list and the failure's text. */
async function list_or_failure<T>(request: () => Promise<T[]>): Promise<{ list: T[]; failure: string | null }> {
  try {
    return { list: await request(), failure: null };
  } catch (err) {
    return { list: [], failure: failure_text(err) };
  }
}

/**
 * Scans and matches. Null when the scan answers nothing or no `scripts` (the
 * screen stays as it was). A failed list request counts as an empty list, and
 * its failure's text is kept in `failures`; a failing scan rejects with the
 * command's message. The two lists are asked for while the scan runs, so their
 * round trips hide behind it. `on_local` is given the entries the scan alone
 * makes, as soon as it answered.
 */
export async function scan_entries(
  server_path: string,
  sources: ScanSources,
  on_local?: (entries: ScriptEntry[]) => void,
): Promise<ScanOutcome | null> {
  const scripts = list_or_failure<WebScript>(sources.scripts);
  const manifests = list_or_failure<WebManifest>(sources.manifests);
  const result = await sources.scan(server_path);
  if (!result || !Array.isArray(result.scripts)) return null;
  // The scripts on disk can show before the service has answered.
  on_local?.(match_local_scripts(result.scripts, [], []));
  const [catalogue, published] = [await scripts, await manifests];
  return {
    entries: match_local_scripts(result.scripts, catalogue.list, published.list),
    manifests: published.list,
    failures: { scripts: catalogue.failure, manifests: published.failure },
  };
}

/**
 * A non-empty result replaces the shown entries; an empty one keeps them. A
 * scanned entry equal to a shown one is answered by the shown object (and an
 * equal list by the shown list), so that unchanged rows need no new render.
 */
export function kept_entries(shown: ScriptEntry[], scanned: ScriptEntry[]): ScriptEntry[] {
  if (scanned.length === 0) return shown;
  const by_content = new Map<string, ScriptEntry>();
  for (const entry of shown) by_content.set(JSON.stringify(entry), entry);
  let unchanged = scanned.length === shown.length;
  const kept = scanned.map((entry, index) => {
    const same = by_content.get(JSON.stringify(entry));
    if (same !== shown[index]) unchanged = false;
    return same ?? entry;
  });
  return unchanged ? shown : kept;
}
