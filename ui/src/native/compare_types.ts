// Records of the archive commands the Smart Compare wizard and the merge editor call.

export type FileCategory = 'Config' | 'Escrow' | 'Sql' | 'Manifest' | 'Regular';

export type FileStatus = 'Unchanged' | 'Modified' | 'New' | 'Deleted' | 'ConfigConflict';

export interface ZipFileEntry {
  path: string;
  size: number;
  category: FileCategory;
}

export interface ZipAnalysis {
  zip_path: string;
  detected_script?: string | null;
  total_files: number;
  total_size: number;
  files: ZipFileEntry[];
  config_files: string[];
  escrow_files: string[];
  sql_files: string[];
  regular_files: string[];
  has_fxmanifest: boolean;
  root_folder?: string | null;
  resource_folders: string[];
}

export interface ComparedFile {
  path: string;
  category: FileCategory;
  zip_size: number;
  local_size: number;
  status: FileStatus;
}

export interface ComparisonSummary {
  unchanged_count: number;
  modified_count: number;
  new_count: number;
  deleted_count: number;
  config_conflict_count: number;
  escrow_count: number;
  sql_count: number;
}

export interface AlienComparison {
  script_slug: string;
  zip_path: string;
  local_path: string;
  total_files: number;
  unchanged: ComparedFile[];
  modified: ComparedFile[];
  new_files: ComparedFile[];
  deleted: ComparedFile[];
  config_conflicts: ComparedFile[];
  escrow_files: string[];
  sql_files: string[];
  new_resources: string[];
  summary: ComparisonSummary;
}

export interface AlienApplyResult {
  success: boolean;
  message: string;
  backup_ids?: string[];
  applied?: number;
  merged?: number;
  skipped?: number;
  failed?: number;
  errors?: string[];
}

export interface NumberedLine {
  num: number;
  text: string;
}

export interface EqualLine {
  local_num: number;
  zip_num: number;
  text: string;
}

export type DiffOperation =
  | { type: 'equal'; lines: EqualLine[] }
  | { type: 'replace'; local_lines: NumberedLine[]; zip_lines: NumberedLine[] }
  | { type: 'insert'; zip_lines: NumberedLine[] }
  | { type: 'delete'; local_lines: NumberedLine[] };

export interface ConfigDiff {
  file_path: string;
  local_line_count: number;
  zip_line_count: number;
  change_count: number;
  operations: DiffOperation[];
}

export interface AlienApplyArgs {
  serverPath: string | null;
  zipPath: string;
  selectedFiles: string[];
  mergedConfigs: Record<string, string>;
  resourceFolders: string[];
}
