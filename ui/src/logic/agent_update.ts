// What the periodic agent-version check makes of a reply.
import type { AgentVersionInfo } from '../service/types';

/** The banner after a check: the reply when it names another version, else none. */
export function banner_after_check(reply: AgentVersionInfo, own_version: string): AgentVersionInfo | null {
  return typeof reply.version === 'string' && reply.version !== '' && reply.version !== own_version ? reply : null;
}

export const NOTIFICATION_TITLE = 'Kestravon Update Available';

export function notification_body(info: AgentVersionInfo): string {
  return `v${info.version ?? ''} is available. ${info.changelog || 'New features and improvements.'}`;
}

/** The banner's line under its heading. */
export function banner_changelog(info: AgentVersionInfo): string {
  return info.changelog || 'New features and improvements';
}
