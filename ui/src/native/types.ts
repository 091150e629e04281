// Records that cross the command bridge, and the shape of the shell's page binding.

export interface AppConfig {
  server_path: string | null;
  backup_path: string | null;
  auto_backup: boolean;
  max_backups: number;
}

export interface ScriptInfo {
  name: string;
  slug: string;
  version: string;
  path: string;
  has_fxmanifest: boolean;
  has_config: boolean;
  has_sql: boolean;
  file_count: number;
  protected_files: string[];
  config_files: string[];
  sql_files: string[];
}

export interface ScanResult {
  server_path: string;
  resources_path: string;
  scripts: ScriptInfo[];
  total_resources: number;
  scan_time_ms: number;
}

export interface BackupInfo {
  id: string;
  script_slug: string;
  script_path: string;
  backup_path: string;
  created_at: string;
  file_count: number;
  size_bytes: number;
  reason: string;
}

export interface BackupList {
  backups: BackupInfo[];
  total_size: number;
}

/** One conflict file beside an edited configuration file, as scan_conflicts answers it. */
export interface ConflictEntry {
  diff_count: number;
  new_content: string;
  new_path: string;
  new_size: number;
  original_content: string;
  original_path: string;
  original_size: number;
  rel_path: string;
  script_slug: string;
}

export interface ConflictList {
  conflicts: ConflictEntry[];
  total: number;
}

export type ConflictAction = 'merge' | 'accept_new' | 'keep_mine';

export interface DropPosition {
  x: number;
  y: number;
}

/** A drag-and-drop event of the window; paths are full native paths. */
export type DragDropEvent =
  | { type: 'enter'; paths: string[]; position: DropPosition }
  | { type: 'over'; position: DropPosition }
  | { type: 'drop'; paths: string[]; position: DropPosition }
  | { type: 'leave' };

export interface DialogFilter {
  name: string;
  extensions: string[];
}

/** Options of the native picker; it always takes a single choice. */
export interface OpenDialogOptions {
  directory?: boolean;
  title?: string;
  filters?: DialogFilter[];
}

/** What the native window injects into the top frame of its own page. */
/** What the shell tells the page at start (see SHELL_BINDING.md); any key may be missing. */
export interface ShellFacts {
  defaultBackupFolder?: unknown;
  homeFolder?: unknown;
}

export interface KestravonShell {
  facts?: ShellFacts;
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  dialog: { open(options: OpenDialogOptions): Promise<unknown> };
  opener: { open(url: string): Promise<void> };
  window: { onDragDrop(listener: (event: DragDropEvent) => void): () => void };
}

declare global {
  interface Window {
    __KESTRAVON__?: KestravonShell;
  }
}
