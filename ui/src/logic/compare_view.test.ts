import { describe, expect, it } from 'vitest';
import type { ComparedFile, ComparisonSummary } from '../native/compare_types';
import { apply_note, archive_names, compare_subtitle, config_icon, developer_banner_line, summary_tiles } from './compare_view';

const summary = (parts: Partial<ComparisonSummary>): ComparisonSummary => ({
  unchanged_count: 1, modified_count: 2, new_count: 0, deleted_count: 3, config_conflict_count: 4, escrow_count: 5, sql_count: 0, ...parts,
});

describe('summary_tiles', () => {
  it('has five tiles without new files and six with them', () => {
    expect(summary_tiles(summary({})).map((t) => `${t.label} ${t.value}`)).toEqual([
      'Unchanged 1', 'Modified 2', 'Config Conflicts 4', 'Escrow 5', 'Deleted 3',
    ]);
    expect(summary_tiles(summary({ new_count: 7 })).map((t) => `${t.label}:${t.line}:${t.colour}`)).toEqual([
      'Unchanged:No changes needed:ok', 'Modified:Review changes:ac', 'Config Conflicts:Your edits detected:wn',
      'New Files:From developer:ac2', 'Escrow:Auto-replace:pr', 'Deleted:Removed in new version:er',
    ]);
  });
});

describe('developer_banner_line', () => {
  it.each<[string, Parameters<typeof developer_banner_line>[0], Parameters<typeof developer_banner_line>[1], string | null]>([
    ['names the first registered partner', [{ partner_name: 'Nordlys Scripts' }, { partner_name: 'Other' }], { version: '1.4.0', changed_files: ['a', 'b'] }, 'Nordlys Scripts specified 2 changed files for v1.4.0.'],
    ['"Developer" when none is registered', [], { version: '2', changed_files: ['a'] }, 'Developer specified 1 changed files for v2.'],
    ['no banner for an empty list', [{ partner_name: 'X' }], { version: '2', changed_files: [] }, null],
    ['no banner without a manifest', [{ partner_name: 'X' }], null, null],
  ])('%s', (_, registered, manifest, line) => {
    expect(developer_banner_line(registered, manifest)).toBe(line);
  });
});

describe('row and heading texts', () => {
  it.each<[string, string]>([
    ['shared/locale.json', '🌐'],
    ['config.lua', '⚙️'],
    ['data.json.bak', '⚙️'],
  ])('icon of %s', (path, icon) => {
    expect(config_icon(path)).toBe(icon);
  });

  it.each<[{ detected_script?: string | null } | null, string]>([
    [null, 'Download update from portal.example, drop here for Smart Compare'],
    [{ detected_script: 'nl_radio' }, 'nl_radio'],
    [{}, 'ZIP Analysis'],
  ])('subtitle for %j', (analysis, text) => {
    expect(compare_subtitle(analysis, 'portal.example')).toBe(text);
  });
});

describe('apply_note', () => {
  const f = (path: string): ComparedFile => ({ path, category: 'Regular', zip_size: 1, local_size: 1, status: 'Modified' });
  type Lists = { unchanged: ComparedFile[]; modified: ComparedFile[]; config_conflicts: ComparedFile[]; deleted: ComparedFile[]; new_resources: string[] };
  const none: Lists = { unchanged: [], modified: [], config_conflicts: [], deleted: [], new_resources: [] };
  it.each<[string, Partial<Lists>, string[], string]>([
    ['an installed resource', { modified: [f('a.lua')] }, ['nl_radio'], 'A full backup will be created before any changes.'],
    ['installed, nothing changed but a deleted file', { deleted: [f('old.lua')] }, ['nl_radio'], 'A full backup will be created before any changes.'],
    [
      'a resource that is not installed',
      {},
      ['nl_jingles'],
      'nl_jingles: not installed on this server. Nothing will be backed up or changed: only installed resources can be updated.',
    ],
    [
      'two resources, neither installed',
      { new_resources: ['a_res', 'b_res'] },
      ['a_res', 'b_res'],
      'a_res, b_res: not installed on this server. Nothing will be backed up or changed: only installed resources can be updated.',
    ],
    ['an archive without names', {}, [], 'This resource: not installed on this server. Nothing will be backed up or changed: only installed resources can be updated.'],
    [
      'one resource installed, one new',
      { unchanged: [f('a.lua')], new_resources: ['b_res'] },
      ['a_res', 'b_res'],
      'A full backup will be created before any changes. New on this server, added with nothing to back up: b_res.',
    ],
  ])('%s', (_, parts, names, text) => {
    expect(apply_note({ ...none, ...parts }, names)).toBe(text);
  });

  it.each<[string, { resource_folders: string[]; detected_script?: string | null } | null, string[]]>([
    ['resource folders', { resource_folders: ['a', 'b'], detected_script: 'a' }, ['a', 'b']],
    ['only a detected script', { resource_folders: [], detected_script: 'nl_jingles' }, ['nl_jingles']],
    ['neither', { resource_folders: [], detected_script: null }, []],
    ['no analysis', null, []],
  ])('archive_names: %s', (_, analysis, names) => {
    expect(archive_names(analysis)).toEqual(names);
  });
});
