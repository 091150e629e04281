import { describe, expect, it } from 'vitest';
import type { AlienApplyResult, ComparedFile, ComparisonSummary, ZipAnalysis } from '../native/compare_types';
import type { FileChoice } from './compare_choices';
import {
  analysis_lines,
  apply_file_lines,
  apply_start_lines,
  backup_created_count,
  apply_result_lines,
  comparison_lines,
  failure_text,
  file_name,
  manifest_line,
  registered_line,
  scanning_line,
  type LogEntry,
} from './compare_log';

const analysis = (parts: Partial<ZipAnalysis>): ZipAnalysis => ({
  zip_path: '/a.zip',
  total_files: 0,
  total_size: 0,
  files: [],
  config_files: [],
  escrow_files: [],
  sql_files: [],
  regular_files: [],
  has_fxmanifest: false,
  resource_folders: [],
  ...parts,
});

const msgs = (lines: LogEntry[]) => lines.map((l) => `${l.ty} ${l.label}: ${l.msg}`);

describe('the analysis lines', () => {
  it.each<[string, string]>([
    ['/home/me/Downloads/nl_radio_update.zip', 'nl_radio_update.zip...'],
    ['C:\\Users\\me\\pack.ZIP', 'pack.ZIP...'],
    ['plain.zip', 'plain.zip...'],
  ])('Scanning %s', (path, msg) => {
    expect(scanning_line(path)).toEqual({ ty: 'ac', label: 'Scanning', msg });
    expect(file_name(path) + '...').toBe(msg);
  });

  it.each<[string, Partial<ZipAnalysis>, string[]]>([
    [
      'resource folders',
      { resource_folders: ['nl_radio', 'nl_phone'], detected_script: 'nl_radio', total_files: 12, total_size: 3 * 1024 * 1024 + 200 * 1024 },
      ['ok Found: 2 resources: nl_radio, nl_phone', 'dim Size: 12 files · 3.2 MB'],
    ],
    [
      'a manifest at the top: 0 and the detected script',
      { detected_script: 'radio', total_files: 3, total_size: 0 },
      ['ok Found: 0 resources: radio', 'dim Size: 3 files · 0.0 MB'],
    ],
    ['nothing detected', { total_files: 1, total_size: 52429 }, ['ok Found: 0 resources: ', 'dim Size: 1 files · 0.1 MB']],
  ])('%s', (_, parts, lines) => {
    expect(msgs(analysis_lines(analysis(parts)))).toEqual(lines);
  });

  it('names each registered script with its partner, and the manifest with its changed files', () => {
    expect(registered_line([{ slug: 'nl_radio', partner_name: 'Nordlys Scripts' }, { slug: 'x' }]).msg).toBe(
      'nl_radio (Nordlys Scripts), x ()',
    );
    expect(manifest_line('nl_radio', { version: '1.4.0', changed_files: ['a', 'b'] }).msg).toBe(
      'nl_radio v1.4.0 — 2 changed files',
    );
    expect(manifest_line('nl_radio', { version: '1.4.0', changed_files: [] }).msg).toBe('nl_radio v1.4.0');
  });
});

describe('comparison_lines', () => {
  const summary = (parts: Partial<ComparisonSummary>): ComparisonSummary => ({
    unchanged_count: 0,
    modified_count: 0,
    new_count: 0,
    deleted_count: 0,
    config_conflict_count: 0,
    escrow_count: 0,
    sql_count: 0,
    ...parts,
  });
  it.each<[string, Partial<ComparisonSummary>, string[]]>([
    ['nothing changed', { unchanged_count: 4 }, ['ok Done: 4 unchanged · 0 modified · 0 conflicts · 0 escrow']],
    [
      'every kind, deleted last',
      { unchanged_count: 1, modified_count: 2, config_conflict_count: 3, escrow_count: 4, deleted_count: 5, new_count: 9 },
      [
        'wn Escrow: 4 encrypted files detected (auto-replace)',
        'wn Configs: 3 config files with local modifications',
        'ac Modified: 2 files changed by developer',
        'dim Deleted: 5 files removed in new version',
        'ok Done: 1 unchanged · 2 modified · 3 conflicts · 4 escrow · 5 deleted',
      ],
    ],
  ])('%s', (_, parts, lines) => {
    expect(msgs(comparison_lines(summary(parts)))).toEqual(lines);
  });
});

describe('the apply lines', () => {
  const f = (path: string): ComparedFile => ({ path, category: 'Regular', zip_size: 1, local_size: 1, status: 'Modified' });
  const comparison = {
    modified: [f('a.lua'), f('b.lua'), f('c.lua')],
    config_conflicts: [f('config.lua'), f('x.json'), f('y.yml')],
    new_files: [f('n.lua')],
    escrow_files: ['e.lua', 'f.lua'],
  };
  const choices = new Map<string, FileChoice>([
    ['a.lua', 'accept'],
    ['b.lua', 'merge'],
    ['c.lua', 'keep'],
    ['config.lua', 'keep'],
    ['x.json', 'accept'],
    ['y.yml', 'merge'],
  ]);

  const file_lines = [
    'ac2 Apply: a.lua → accepting new version',
    'ac2 Merge: b.lua → custom merge applied',
    'wn Skip: c.lua → keeping local version',
    'wn Skip: config.lua → keeping local version',
    'ac2 Apply: x.json → accepting new version',
    'ac2 Merge: y.yml → custom merge applied',
  ];

  it('say per file what the apply did, leaving the encrypted files to the escrow lines', () => {
    const with_encrypted = { ...comparison, modified: [...comparison.modified, f('e.lua')] };
    expect(msgs(apply_file_lines(with_encrypted, new Map([...choices, ['e.lua', 'keep']])))).toEqual(file_lines);
  });

  it.each<[string, string[], string[]]>([
    ['with escrow files', ['e.lua', 'f.lua'], ['dim Escrow: Replacing 2 encrypted files...']],
    ['without', [], []],
  ])('while the command runs, only the progress: %s', (_, escrow_files, lines) => {
    expect(msgs(apply_start_lines({ ...comparison, escrow_files }))).toEqual(lines);
  });

  it.each<[string, AlienApplyResult, string[], number]>([
    [
      'success',
      { success: true, message: 'Update applied', backup_ids: ['a_1', 'b_2'], applied: 4 },
      ['ok Backup: ✓ Backup created', ...file_lines, 'ok Backup: ✓ a_1, b_2', 'ok Escrow: ✓ 2 escrow files replaced', 'ok Done: ✓ Update complete! 4 updated, 1 kept, 2 escrow'],
      1,
    ],
    [
      'success without backups or a count: no backup is claimed',
      { success: true, message: '' },
      [...file_lines, 'ok Escrow: ✓ 2 escrow files replaced', 'ok Done: ✓ Update complete! 0 updated, 1 kept, 2 escrow'],
      0,
    ],
    [
      'failure with its errors: no success text at all',
      { success: false, message: 'Update completed with 2 errors. Backups: a_1', errors: ['a.lua: denied', 'b.lua: full'], backup_ids: ['a_1'] },
      ['er Error: ✗ Update failed: Update completed with 2 errors. Backups: a_1', 'er Error:   a.lua: denied', 'er Error:   b.lua: full'],
      1,
    ],
  ])('after the answer: %s', (_, result, lines, backups) => {
    expect(msgs(apply_result_lines(result, comparison, choices))).toEqual(lines);
    expect(backup_created_count(result)).toBe(backups);
  });
});

describe('failure_text', () => {
  it.each<[unknown, string]>([
    ['Invalid ZIP file: invalid Zip archive: Could not find central directory end', 'Invalid ZIP file: invalid Zip archive: Could not find central directory end'],
    [new TypeError('Failed to fetch'), 'Failed to fetch'],
    [new SyntaxError('Unexpected token < in JSON'), 'Unexpected token < in JSON'],
    [42, '42'],
  ])('%s', (failure, text) => {
    expect(failure_text(failure)).toBe(text);
  });
});
