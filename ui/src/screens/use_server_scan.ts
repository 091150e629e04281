// The scan state the Dashboard and Scripts screens share: entries, the
// scanning flag, the time of the last scan that found resources and how its
// list requests to the service went.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { failure_text } from '../logic/failure';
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
  /** Set while the shown entries come from the scan alone and the service has not answered yet. */
  awaiting_service: boolean;
  /** The failure text of the last scan; null once a scan succeeds. */
  scan_error: string | null;
  scan: (server_path: string) => Promise<void>;
}

/**
 * `local_first`: show the scan's own entries while the service has not
 * answered (the Dashboard's figures; a screen whose rows carry the service's
 * statuses waits instead).
 */
export function useServerScan({ local_first = false }: { local_first?: boolean } = {}): ServerScan {
  const [entries, set_entries] = useState<ScriptEntry[]>([]);
  const [scanning, set_scanning] = useState(false);
  const [last_scan, set_last_scan] = useState<Date | null>(null);
  const [failures, set_failures] = useState<ListFailures>(NO_FAILURES);
  const [awaiting_service, set_awaiting_service] = useState(false);
  const [scan_error, set_scan_error] = useState<string | null>(null);
  const mounted = useMounted();
  const shown = useRef(entries);
  shown.current = entries;
  const scan = useCallback(async (server_path: string) => {
    set_scanning(true);
    const on_local = (local: ScriptEntry[]) => {
      if (!mounted.current) return;
      set_scan_error(null);
      // Only a screen with nothing shown yet takes the scan's own entries; the
      // entries of an earlier answer stay until the service answers again.
      if (shown.current.length > 0 || local.length === 0) return;
      set_entries(local);
      set_awaiting_service(true);
    };
    try {
      const outcome = await scan_entries(server_path, SCAN_SOURCES, local_first ? on_local : undefined);
      if (outcome && mounted.current) {
        set_entries((shown) => kept_entries(shown, outcome.entries));
        set_last_scan(new Date());
        set_failures(outcome.failures);
      }
    } catch (err) {
      console.error('[Scan]', err);
      if (mounted.current) set_scan_error(failure_text(err));
    } finally {
      if (mounted.current) {
        set_scanning(false);
        set_awaiting_service(false);
      }
    }
  }, [mounted, local_first]);
  return { entries, scanning, last_scan, failures, awaiting_service, scan_error, scan };
}
