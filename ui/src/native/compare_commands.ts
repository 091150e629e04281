// The commands of the Smart Compare wizard and its merge editor, called
// directly: outside the window they fail, and a command's failure rejects
// with its message text.
import type { AppConfig } from './types';
import type { AlienApplyArgs, AlienApplyResult, AlienComparison, ConfigDiff, ZipAnalysis } from './compare_types';
import { invoke_direct } from './invoke';

export const read_settings = () => invoke_direct<AppConfig>('get_config');

export const analyze_zip = (zipPath: string) => invoke_direct<ZipAnalysis>('analyze_zip', { zipPath });

export const alien_analyze = (serverPath: string | null, zipPath: string, scriptSlug: string | null) =>
  invoke_direct<AlienComparison>('alien_analyze', { serverPath, zipPath, scriptSlug });

export const alien_apply = (args: AlienApplyArgs) =>
  invoke_direct<AlienApplyResult>('alien_apply', { ...args });

export const read_config_diff = (serverPath: string | null, zipPath: string, filePath: string) =>
  invoke_direct<ConfigDiff>('read_config_diff', { serverPath, zipPath, filePath });
