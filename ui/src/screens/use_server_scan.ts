// The scan state the Dashboard and Scripts screens share: entries, the
// scanning flag, the time of the last scan that found resources and how its
// list requests to the service went.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { kept_entries, scan_entries, type ScanSources } from '../logic/server_scan';
import { NO_FAILURES, type ListFailures } from '../logic/service_notice';
import type { ScriptEntry } from '../logic/types';
import { scan_resources } from '../native/commands';
import { fetch_web_manifests, fetch_web_scripts } from '../service/client';

export const SCAN_SOURCES: ScanSources = {
  scan: scan_resources,
  scripts: fetch_web_scripts,
  manifests: fetch_web_manifests,
};

/** False once the component has gone, so late answers change nothing. */
export function useMounted(): { readonly current: boolean } {
  const mounted = useRef(true);
  useEffect(() => () => {
    mounted.current = false;
  }, []);
  return mounted;
}

export interface ServerScan {
  entries: ScriptEntry[];
  scanning: boolean;
  last_scan: Date | null;
  /** The failures of the list requests behind the shown entries. */
  failures: ListFailures;
  scan: (server_path: string) => Promise<void>;
}

export function useServerScan(): ServerScan {
  const [entries, set_entries] = useState<ScriptEntry[]>([]);
  const [scanning, set_scanning] = useState(false);
  const [last_scan, set_last_scan] = useState<Date | null>(null);
  const [failures, set_failures] = useState<ListFailures>(NO_FAILURES);
  const mounted = useMounted();
  const scan = useCallback(async (server_path: string) => {
    set_scanning(true);
    try {
      const outcome = await scan_entries(server_path, SCAN_SOURCES);
      if (outcome && mounted.current) {
        set_entries((shown) => kept_entries(shown, outcome.entries));
        set_last_scan(new Date());
        set_failures(outcome.failures);
      }
    } catch (err) {
      console.error('[Scan]', err);
    } finally {
      if (mounted.current) set_scanning(false);
    }
  }, [mounted]);
  return { entries, scanning, last_scan, failures, scan };
}
