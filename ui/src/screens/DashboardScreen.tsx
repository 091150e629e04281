// The start screen: the server's figures, the first updates, pending
// conflicts, the scan button and the service's news.
import { useEffect, useMemo, useState } from 'preact/hooks';
import { SERVICE_ENDPOINT, host_of } from '../build_settings';
import {
  catalogue_figure,
  chosen_server_config,
  conflict_lines,
  dashboard_stats,
  partner_count,
  recent_updates,
  recent_updates_note,
  scan_button_label,
  scan_time_text,
  type ConflictLine,
} from '../logic/dashboard';
import { open_post } from '../logic/news';
import { service_notice } from '../logic/service_notice';
import { get_config, save_config, scan_conflicts, validate_server_directory } from '../native/commands';
import { pick_server_folder } from '../native/dialogs';
import { fetch_news } from '../service/client';
import type { NewsItem } from '../service/types';
import { palette } from '../theme/palette';
import { Button } from '../widgets/Button';
import { Heading } from '../widgets/Heading';
import { StatCard } from '../widgets/StatCard';
import { NewsDetail } from './dashboard/NewsDetail';
import { NewsSection } from './dashboard/NewsSection';
import { PendingConflictsCard, RecentUpdatesCard } from './dashboard/OverviewCards';
import { ServiceNoticeBox } from './ServiceNoticeBox';
import type { ScreenProps } from './types';
import { useMounted, useServerScan } from './use_server_scan';

export const NEWS_PERIOD_MS = 60_000;

const failure_text = (err: unknown): string => (typeof err === 'string' ? err : err instanceof Error ? err.message : String(err));

/** The service's news, fetched at once and every minute while the Dashboard is shown. */
function useNews(): { news: NewsItem[]; loading: boolean } {
  const [news, set_news] = useState<NewsItem[]>([]);
  const [loading, set_loading] = useState(true);
  const mounted = useMounted();
  useEffect(() => {
    const load = () => {
      fetch_news().then(
        (list) => {
          if (!mounted.current) return;
          set_news(list);
          set_loading(false);
        },
        () => {
          if (mounted.current) set_loading(false);
        },
      );
    };
    load();
    const timer = setInterval(load, NEWS_PERIOD_MS);
    return () => clearInterval(timer);
  }, [mounted]);
  return { news, loading };
}

export function DashboardScreen({ navigate }: ScreenProps) {
  const { entries, scanning, last_scan, failures, awaiting_service, scan_error, scan } = useServerScan({ local_first: true });
  const [folder, set_folder] = useState<string | null>(null);
  const [conflicts, set_conflicts] = useState<ConflictLine[]>([]);
  const [open_key, set_open_key] = useState<string | null>(null);
  const { news, loading } = useNews();
  const mounted = useMounted();

  const load_conflicts = async (server_path: string) => {
    try {
      const list = await scan_conflicts(server_path);
      if (mounted.current) set_conflicts(conflict_lines(list?.conflicts ?? []));
    } catch (err) {
      console.error('[Conflicts]', err);
      if (mounted.current) set_conflicts([]);
    }
  };
  // The conflict files are on disk: they need not wait for the service's answer.
  const refresh = (server_path: string) => Promise.all([scan(server_path), load_conflicts(server_path)]);

  useEffect(() => {
    get_config().then(
      (config) => {
        if (!mounted.current || !config?.server_path) return;
        set_folder(config.server_path);
        void refresh(config.server_path);
      },
      (err) => console.error('[Scan]', err),
    );
  }, []);

  const choose_server = async () => {
    const chosen = await pick_server_folder();
    if (chosen === null) return;
    try {
      await validate_server_directory(chosen);
    } catch (err) {
      window.alert(failure_text(err));
      return;
    }
    if (!mounted.current) return;
    set_folder(chosen);
    try {
      await save_config(chosen_server_config(chosen));
    } catch (err) {
      window.alert(failure_text(err));
      return;
    }
    if (mounted.current) await refresh(chosen);
  };

  const stats = useMemo(() => dashboard_stats(entries, partner_count(entries), conflicts.length), [entries, conflicts]);
  const updates = useMemo(() => recent_updates(entries), [entries]);
  const notice = useMemo(() => service_notice(failures, host_of(SERVICE_ENDPOINT)), [failures]);
  const service = { awaiting_service, catalogue_failed: failures.scripts !== null };
  const note = recent_updates_note(updates.length, { ...service, scan_error, notice });
  const now = Date.now();
  const post = open_post(news, open_key);

  useEffect(() => {
    if (open_key !== null && post === undefined) set_open_key(null);
  }, [open_key, post]);

  if (post) return <NewsDetail item={post} now={now} onBack={() => set_open_key(null)} />;

  return (
    <div>
      <Heading title="Dashboard" sub={folder ?? 'Your server script ecosystem at a glance'} />
      {notice && folder !== null && (
        <ServiceNoticeBox notice={notice} busy={scanning} onRetry={() => void refresh(folder)} />
      )}
      <div id="tut-stats" style={{ display: 'grid', gridTemplateColumns: 'repeat(4, minmax(0, 1fr))', gap: 12, marginBottom: 16 }}>
        <StatCard label="Scripts" value={stats.scripts} colour={palette.ok} />
        <StatCard label="Updates" value={catalogue_figure(stats.updates, service)} colour={palette.ac} />
        <StatCard label="Conflicts" value={stats.conflicts} colour={palette.or} />
        <StatCard label="Partners" value={catalogue_figure(stats.partners, service)} colour={palette.pr} />
      </div>
      <div style={{ display: 'grid', gridTemplateColumns: 'repeat(2, minmax(0, 1fr))', gap: 12, marginBottom: 16 }}>
        <RecentUpdatesCard updates={updates} note={note} warn={scan_error !== null} />
        <PendingConflictsCard lines={conflicts} navigate={navigate} />
      </div>
      <div id="tut-rescan" style={{ display: 'flex', alignItems: 'center', gap: 12 }}>
        <Button
          variant="out"
          icon="scan"
          disabled={scanning}
          onClick={() => void (folder !== null ? refresh(folder) : choose_server())}
        >
          {scan_button_label(scanning, folder !== null)}
        </Button>
        {last_scan && <span style={{ fontSize: 11, color: palette.t3 }}>Last scan: {scan_time_text(last_scan)}</span>}
      </div>
      <NewsSection news={news} loading={loading} now={now} onOpen={set_open_key} />
    </div>
  );
}
