// The server scan the Dashboard, Scripts and Updates screens share: scan the
// folder, fetch the catalogue and the manifests, join them into entries.
import type { WebManifest, WebScript } from '../service/types';
import { match_local_scripts } from './match';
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
}

/**
 * Scans and matches. Null when the scan answers nothing or no `scripts` (the
 * screen stays as it was). A failed list request counts as an empty list; a
 * failing scan rejects with the command's message.
 */
export async function scan_entries(server_path: string, sources: ScanSources): Promise<ScanOutcome | null> {
  const result = await sources.scan(server_path);
  if (!result || !Array.isArray(result.scripts)) return null;
  const scripts = await sources.scripts().catch((): WebScript[] => []);
  const manifests = await sources.manifests().catch((): WebManifest[] => []);
  return { entries: match_local_scripts(result.scripts, scripts, manifests), manifests };
}

/** A non-empty result replaces the shown entries; an empty one keeps them. */
export function kept_entries(shown: ScriptEntry[], scanned: ScriptEntry[]): ScriptEntry[] {
  return scanned.length > 0 ? scanned : shown;
}
