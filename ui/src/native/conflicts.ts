// The commands of the Conflicts screen. They go through the direct call, so a
// failing command (or a page outside the window) reaches the screen as a
// failure with the command's message text.
import { invoke_direct } from './invoke';
import type { AppConfig, ConflictAction, ConflictList } from './types';

export const read_config_direct = () => invoke_direct<AppConfig | null>('get_config');

export const scan_conflicts = (serverPath: string) => invoke_direct<ConflictList | null>('scan_conflicts', { serverPath });

export const resolve_conflict = (
  originalPath: string,
  newPath: string,
  action: ConflictAction,
  mergedContent: string | null,
) => invoke_direct<string>('resolve_conflict', { originalPath, newPath, action, mergedContent });
