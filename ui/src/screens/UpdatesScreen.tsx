// The registered scripts with a newer published version, with their changelogs.
import { useEffect, useMemo, useState } from 'preact/hooks';
import { ASSET_PORTAL, SERVICE_ENDPOINT, host_of } from '../build_settings';
import { scan_entries } from '../logic/server_scan';
import { NO_FAILURES, service_notice, shows_up_to_date_card, type ListFailures } from '../logic/service_notice';
import type { ScriptEntry } from '../logic/types';
import { manifest_key, newest_manifest, update_entries, updates_count_text } from '../logic/updates';
import { get_config } from '../native/commands';
import type { WebManifest } from '../service/types';
import { palette } from '../theme/palette';
import { Card } from '../widgets/Card';
import { Heading } from '../widgets/Heading';
import { NoteBox } from '../widgets/NoteBox';
import { ServiceNoticeBox } from './ServiceNoticeBox';
import type { ScreenProps } from './types';
import { UpdatePanel } from './UpdatePanel';
import { SCAN_SOURCES, useMounted } from './use_server_scan';

interface LoadedUpdates {
  entries: ScriptEntry[];
  manifests: WebManifest[];
  failures: ListFailures;
}

async function load_updates(): Promise<LoadedUpdates> {
  const config = await get_config();
  if (!config?.server_path) return { entries: [], manifests: [], failures: NO_FAILURES };
  // A null scan counts as no resources; the lists are still fetched and joined.
  const outcome = await scan_entries(config.server_path, {
    ...SCAN_SOURCES,
    scan: async (path) => (await SCAN_SOURCES.scan(path)) ?? { scripts: [] },
  });
  return {
    entries: update_entries(outcome?.entries ?? []),
    manifests: outcome?.manifests ?? [],
    failures: outcome?.failures ?? NO_FAILURES,
  };
}

export function UpdatesScreen({ navigate }: ScreenProps) {
  const [entries, set_entries] = useState<ScriptEntry[]>([]);
  const [manifests, set_manifests] = useState<WebManifest[]>([]);
  const [failures, set_failures] = useState<ListFailures>(NO_FAILURES);
  const [loading, set_loading] = useState(true);
  const mounted = useMounted();

  const load = () => {
    set_loading(true);
    load_updates()
      .then((loaded) => {
        if (!mounted.current) return;
        set_entries(loaded.entries);
        set_manifests(loaded.manifests);
        set_failures(loaded.failures);
      })
      .catch((err) => console.error('[Updates]', err))
      .finally(() => {
        if (mounted.current) set_loading(false);
      });
  };

  useEffect(load, [mounted]);
  const notice = useMemo(() => service_notice(failures, host_of(SERVICE_ENDPOINT)), [failures]);

  if (loading) return <div style={{ fontSize: 12, color: palette.t3 }}>Loading updates...</div>;

  const portal_host = host_of(ASSET_PORTAL);
  return (
    <div>
      <Heading title="Available Updates" sub={updates_count_text(entries.length, failures.scripts !== null)} />
      {notice && <ServiceNoticeBox notice={notice} onRetry={load} />}
      <NoteBox colour={palette.ac}>
        <b style={{ color: palette.ac }}>How updates work:</b> Developers publish version info + changelog here. Download
        the ZIP from <b>{portal_host}</b>, then go to <b style={{ color: palette.ac2 }}>Portal CFX</b> tab to compare and
        apply. Kestravon never distributes script files.
      </NoteBox>
      {shows_up_to_date_card(entries.length, notice) ? (
        <Card style={{ padding: '28px 20px', textAlign: 'center' }}>
          <div style={{ fontSize: 14, fontWeight: 700, color: palette.ok, marginBottom: 4 }}>✅ All scripts are up to date!</div>
          <div style={{ fontSize: 12, color: palette.t3 }}>Check back later for new updates</div>
        </Card>
      ) : (
        entries.map((entry, index) => (
          <UpdatePanel
            key={`${entry.id}:${index}`}
            entry={entry}
            manifest={newest_manifest(manifests, manifest_key(entry))}
            portal_host={portal_host}
            navigate={navigate}
          />
        ))
      )}
    </div>
  );
}
