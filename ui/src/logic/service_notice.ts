// What the Dashboard, Scripts and Updates screens say while the service's
// catalogue or manifest list could not be read. The lists still count as
// empty then, so every script looks local and no update shows; these texts
// keep the screens from calling that "up to date".

/** Why each list request of the last scan failed; null for a request that answered. */
export interface ListFailures {
  scripts: string | null;
  manifests: string | null;
}

export const NO_FAILURES: ListFailures = { scripts: null, manifests: null };

export interface ServiceNotice {
  title: string;
  body: string;
}

export const SERVICE_NOTICE_TITLE = 'Could not reach the Kestravon service';

/** The reason as shown: the request's own error text, or a word for an empty one. */
const reason_text = (reason: string): string => (reason.trim() === '' ? 'no answer' : reason.trim());

/** One line for a request to the service that failed: the service and its host, then the request's own error. */
export const service_unreachable_text = (service_host: string, reason: string): string =>
  `${SERVICE_NOTICE_TITLE} at ${service_host} — ${reason_text(reason)}`;

/**
 * The notice for the last scan's list requests, or null when both answered.
 * A failed catalogue is the graver loss (every script looks local), so its
 * reason is the one named when both failed.
 */
export function service_notice(failures: ListFailures, service_host: string): ServiceNotice | null {
  if (failures.scripts !== null) {
    return {
      title: SERVICE_NOTICE_TITLE,
      body:
        `The script catalogue could not be read from ${service_host} (${reason_text(failures.scripts)}). ` +
        'Until the service answers, every script shows as local and updates cannot be checked.',
    };
  }
  if (failures.manifests !== null) {
    return {
      title: SERVICE_NOTICE_TITLE,
      body:
        `The list of published updates could not be read from ${service_host} (${reason_text(failures.manifests)}). ` +
        'Until the service answers, updates and changelogs may be missing.',
    };
  }
  return null;
}

/** The Dashboard's Recent Updates card without any update to list. */
export const no_recent_updates_text = (notice: ServiceNotice | null): string =>
  notice === null ? 'All scripts up to date' : 'Updates unknown — the service could not be reached';

/** Updates shows its all-up-to-date card only for an empty list that the service vouched for. */
export const shows_up_to_date_card = (count: number, notice: ServiceNotice | null): boolean =>
  count === 0 && notice === null;
