// Every installed script with its status, in tabs by status.
import { useEffect, useMemo, useState } from 'preact/hooks';
import { SERVICE_ENDPOINT, host_of } from '../build_settings';
import { detected_text, tab_entries, tab_text, visible_tabs, type TabId } from '../logic/script_rows';
import { service_notice } from '../logic/service_notice';
import { get_config } from '../native/commands';
import { palette } from '../theme/palette';
import { Button } from '../widgets/Button';
import { Heading } from '../widgets/Heading';
import { ScriptRow } from './ScriptRow';
import { ServiceNoticeBox } from './ServiceNoticeBox';
import type { ScreenProps } from './types';
import { useServerScan } from './use_server_scan';

export function ScriptsScreen({ navigate }: ScreenProps) {
  const { entries, scanning, failures, scan } = useServerScan();
  const [tab, set_tab] = useState<TabId>('all');

  // The settings are read again at every (re)scan: another screen may have changed the folder.
  const rescan = () =>
    get_config().then(
      (config) => {
        if (config?.server_path) return scan(config.server_path);
      },
      (err) => console.error('[Scan]', err),
    );

  useEffect(() => {
    void rescan();
  }, []);

  const tabs = useMemo(() => visible_tabs(entries), [entries]);
  const shown = useMemo(() => tab_entries(entries, tab), [entries, tab]);
  const notice = useMemo(() => service_notice(failures, host_of(SERVICE_ENDPOINT)), [failures]);

  return (
    <div>
      <Heading title="Installed Scripts" sub={detected_text(entries.length)} />
      {notice && <ServiceNoticeBox notice={notice} busy={scanning} onRetry={() => void rescan()} />}
      <div style={{ display: 'flex', alignItems: 'center', gap: 6, flexWrap: 'wrap', marginBottom: 14 }}>
        {tabs.map((t) => (
          <Button key={t.id} size="sm" variant={t.id === tab ? 'ac' : 'def'} onClick={() => set_tab(t.id)}>
            {tab_text(t)}
          </Button>
        ))}
        <span style={{ marginLeft: 'auto' }}>
          <Button size="sm" variant="ghost" icon="refresh" disabled={scanning} onClick={() => void rescan()}>
            {scanning ? 'Scanning...' : 'Rescan'}
          </Button>
        </span>
      </div>
      <div data-testid="script-list">
        {shown.length === 0 ? (
          <div style={{ fontSize: 12, color: palette.t3, padding: '20px 0', textAlign: 'center' }}>No scripts in this category</div>
        ) : (
          // Keyed by position: a tab switch then patches the rows in place, which is
          // cheaper than moving keyed rows between the interleaved statuses.
          shown.map((entry, index) => <ScriptRow key={index} entry={entry} navigate={navigate} />)
        )}
      </div>
    </div>
  );
}
