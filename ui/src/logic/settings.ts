// The Settings screen's rules: each control's change to the settings, what the
// rows show, and what an update check comes to.
import type { AppConfig } from '../native/types';
import type { AgentVersionInfo } from '../service/types';
import type { ShownFolder } from './backups';

/** What the screen shows before (or without) an answer of get_config. */
export const INITIAL_SETTINGS: AppConfig = { server_path: '', backup_path: '', auto_backup: true, max_backups: 10 };

/** The new settings for one change, or null when the control does nothing. */
export type SettingsChange = (shown: AppConfig) => AppConfig | null;

export const toggle_auto_backup: SettingsChange = (shown) => ({ ...shown, auto_backup: !shown.auto_backup });

/** "-": one less, never below 1; at 1 (or below) nothing happens. */
export const fewer_backups: SettingsChange = (shown) =>
  shown.max_backups > 1 ? { ...shown, max_backups: shown.max_backups - 1 } : null;

/** "+": one more, with no upper limit. */
export const more_backups: SettingsChange = (shown) => ({ ...shown, max_backups: shown.max_backups + 1 });

/** "Default": the backup store goes back to its default folder. */
export const default_backup_path: SettingsChange = (shown) => ({ ...shown, backup_path: null });

export const with_server_path = (path: string): SettingsChange => (shown) => ({ ...shown, server_path: path });

export const with_backup_path = (path: string): SettingsChange => (shown) => ({ ...shown, backup_path: path });

const is_set = (path: string | null): path is string => path !== null && path !== '';

/** The server folder row's value. */
export const server_path_text = (path: string | null): string => (is_set(path) ? path : 'Not set');

/** The backup folder row: the chosen folder, or the default location (shown faint). */
export function backup_location(path: string | null, default_folder: ShownFolder): ShownFolder & { is_default: boolean } {
  return is_set(path) ? { text: path, tooltip: path, is_default: false } : { ...default_folder, is_default: true };
}

/** "Default" is offered only while a backup folder is chosen. */
export const offers_default = (path: string | null): boolean => is_set(path);

export type FailedCheck = { kind: 'failed'; message: string };

export type UpdateCheck =
  | { kind: 'latest'; message: string }
  | { kind: 'offer'; question: string; address: string; from_service: boolean }
  | FailedCheck;

export const update_check_failure = (service_host: string): FailedCheck => ({
  kind: 'failed',
  message: `Could not check for updates. Check ${service_host}/downloads`,
});

/**
 * What an update check shows for the service's reply. A reply without a
 * version text (or with an empty one) is a failed check: there is no version
 * to offer.
 */
export function update_check_outcome(
  reply: AgentVersionInfo,
  own_version: string,
  downloads_page: string,
  service_host: string,
): UpdateCheck {
  const version = reply.version;
  if (typeof version !== 'string' || version === '') return update_check_failure(service_host);
  if (version === own_version) return { kind: 'latest', message: `You are running the latest version (v${own_version})` };
  return {
    kind: 'offer',
    question: `Kestravon v${version} is available. Download now?`,
    address: reply.download_url || downloads_page,
    from_service: !!reply.download_url,
  };
}
