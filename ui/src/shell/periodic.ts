// The shell's two jobs, each run once at start and then every 60 seconds for
// the life of the page.
import { useEffect, useRef, useState } from 'preact/hooks';
import { APP_VERSION } from '../build_settings';
import { NOTIFICATION_TITLE, banner_after_check, notification_body } from '../logic/agent_update';
import {
  check_service_health,
  fetch_agent_version,
  fetch_partners,
  fetch_web_manifests,
  fetch_web_scripts,
} from '../service/client';
import type { AgentVersionInfo, PartnerRecord, WebManifest, WebScript } from '../service/types';

export const JOB_PERIOD_MS = 60_000;

function every(period_ms: number, job: () => void): () => void {
  job();
  const timer = setInterval(job, period_ms);
  return () => clearInterval(timer);
}

/** Asks to notify and shows the update notification; any failure is ignored. */
async function notify_update(info: AgentVersionInfo): Promise<void> {
  try {
    if (typeof Notification === 'undefined') return;
    const permission = await Notification.requestPermission();
    if (permission === 'granted') new Notification(NOTIFICATION_TITLE, { body: notification_body(info), icon: '/logo.png' });
  } catch {
    // Notifications are optional.
  }
}

/** The update banner: the last release the service reported that differs from ours. */
export function useAgentVersionCheck(): AgentVersionInfo | null {
  const [banner, set_banner] = useState<AgentVersionInfo | null>(null);
  const shown = useRef(false);
  useEffect(
    () =>
      every(JOB_PERIOD_MS, () => {
        fetch_agent_version().then(
          (reply) => {
            const next = banner_after_check(reply, APP_VERSION);
            if (next && !shown.current) void notify_update(next);
            shown.current = next !== null;
            set_banner(next);
          },
          () => {
            // A failed check keeps the banner as it was.
          },
        );
      }),
    [],
  );
  return banner;
}

const or_empty = <T,>(request: Promise<T[]>): Promise<T[]> => request.catch(() => []);

/** The service's lists, replaced by every sync. */
export interface ServiceLists {
  catalogue: WebScript[];
  manifests: WebManifest[];
  partners: PartnerRecord[];
}

/** The catalogue, manifest and partner lists, replaced by every sync. */
export function useServiceSync(): ServiceLists {
  const [lists, set_lists] = useState<ServiceLists>({ catalogue: [], manifests: [], partners: [] });
  useEffect(
    () =>
      every(JOB_PERIOD_MS, () => {
        void check_service_health().then(async () => {
          const [catalogue, manifests, partners] = await Promise.all([
            or_empty(fetch_web_scripts()),
            or_empty(fetch_web_manifests()),
            or_empty(fetch_partners()),
          ]);
          set_lists({ catalogue, manifests, partners });
        });
      }),
    [],
  );
  return lists;
}
