// One wrapper per command the screens call through invoke_native. Each resolves
// with null outside the window and rejects with the command's message text.
import { invoke_native } from './invoke';
import type { AppConfig, BackupList, ConflictList, ScanResult } from './types';

export const get_config = () => invoke_native<AppConfig>('get_config');

export const save_config = (cfg: AppConfig) => invoke_native<null>('save_config', { cfg });

export const validate_server_directory = (path: string) =>
  invoke_native<unknown>('validate_server_directory', { path });

export const scan_resources = (serverPath: string) => invoke_native<ScanResult>('scan_resources', { serverPath });

/** The conflict files under the server folder (the Dashboard's count and card). */
export const scan_conflicts = (serverPath: string) => invoke_native<ConflictList>('scan_conflicts', { serverPath });

export const list_backups = (scriptSlug: string | null = null) =>
  invoke_native<BackupList>('list_backups', { scriptSlug });

export const restore_backup = (backupId: string) => invoke_native<unknown>('restore_backup', { backupId });

export const delete_backup = (backupId: string) => invoke_native<null>('delete_backup', { backupId });
