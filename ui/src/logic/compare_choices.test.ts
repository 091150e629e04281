import { describe, expect, it } from 'vitest';
import type { ComparedFile, FileStatus } from '../native/compare_types';
import {
  build_apply_selection,
  choice_files,
  default_choices,
  escrow_preview,
  is_developer_changed,
  shown_summary,
  summarize_choices,
  type ChoiceSubject,
  type FileChoice,
} from './compare_choices';

const file = (path: string, status: FileStatus = 'Modified'): ComparedFile => ({
  path,
  category: 'Regular',
  zip_size: 1,
  local_size: 2,
  status,
});

function subject(parts: Partial<Record<'modified' | 'config_conflicts' | 'new_files', string[]>> & { escrow_files?: string[] }): ChoiceSubject {
  return {
    modified: (parts.modified ?? []).map((p) => file(p)),
    config_conflicts: (parts.config_conflicts ?? []).map((p) => file(p, 'ConfigConflict')),
    new_files: (parts.new_files ?? []).map((p) => file(p, 'New')),
    escrow_files: parts.escrow_files ?? [],
  };
}

const choices = (entries: Record<string, FileChoice>) => new Map(Object.entries(entries));

describe('default_choices', () => {
  it('accepts modified files and keeps edited configuration files; an encrypted file gets no choice', () => {
    const c = default_choices(
      subject({ modified: ['client/main.lua', 'client/enc.lua'], config_conflicts: ['config.lua'], escrow_files: ['client/enc.lua'] }),
    );
    expect([...c]).toEqual([
      ['client/main.lua', 'accept'],
      ['config.lua', 'keep'],
    ]);
  });
});

describe('a changed encrypted file is counted once, as escrow', () => {
  const summary = { unchanged_count: 2, modified_count: 3, new_count: 1, deleted_count: 0, config_conflict_count: 0, escrow_count: 2, sql_count: 0 };
  it.each<[string, string[], string[], string[], number]>([
    ['no encrypted file', ['a.lua', 'b.lua', 'c.lua'], [], ['a.lua', 'b.lua', 'c.lua'], 3],
    ['one changed encrypted file among the modified', ['a.lua', 'enc.lua', 'c.lua'], ['enc.lua', 'new_enc.lua'], ['a.lua', 'c.lua'], 2],
    ['every modified file encrypted', ['e1.lua', 'e2.lua', 'e3.lua'], ['e1.lua', 'e2.lua', 'e3.lua'], [], 0],
    ['encrypted files that did not change', ['a.lua', 'b.lua', 'c.lua'], ['same_enc.lua'], ['a.lua', 'b.lua', 'c.lua'], 3],
  ])('%s', (_, modified, escrow_files, decided, modified_count) => {
    const comparison = { ...subject({ modified, escrow_files }), summary: { ...summary, escrow_count: escrow_files.length } };
    expect(choice_files(comparison).map((f) => f.path)).toEqual(decided);
    expect(shown_summary(comparison)).toEqual({ ...comparison.summary, modified_count });
  });
});

describe('is_developer_changed', () => {
  it.each<[string, string[] | undefined, string, boolean]>([
    ['equal path', ['config.lua'], 'config.lua', true],
    ['a deeper path ending with the entry', ['config.lua'], 'shared/config.lua', true],
    ['plain-text ending, not a path segment', ['config.lua'], 'myconfig.lua', true],
    ['another file', ['config.lua'], 'client/main.lua', false],
    ['the entry longer than the path', ['shared/config.lua'], 'config.lua', false],
    ['an empty list', [], 'config.lua', false],
    ['no list', undefined, 'config.lua', false],
  ])('%s', (_, changed, path, expected) => {
    expect(is_developer_changed(changed === undefined ? {} : { changed_files: changed }, path)).toBe(expected);
  });

  it('is false without a manifest', () => {
    expect(is_developer_changed(null, 'config.lua')).toBe(false);
  });
});

describe('summarize_choices', () => {
  it.each<[string, ChoiceSubject, Record<string, FileChoice>, string]>([
    [
      'every clause, plural',
      subject({ modified: ['a', 'b'], config_conflicts: ['c1', 'c2', 'c3', 'c4'], new_files: ['n1', 'n2'], escrow_files: ['e1', 'e2'] }),
      { a: 'accept', b: 'accept', c1: 'keep', c2: 'keep', c3: 'merge', c4: 'merge' },
      'Accept 2 modified files, skip 2 configs (keep yours), 2 custom merges, auto-replace 2 escrow, add 2 new.',
    ],
    [
      'every clause, singular',
      subject({ modified: ['a'], config_conflicts: ['c1', 'c2'], new_files: ['n'], escrow_files: ['e'] }),
      { a: 'accept', c1: 'keep', c2: 'merge' },
      'Accept 1 modified file, skip 1 config (keep yours), 1 custom merge, auto-replace 1 escrow, add 1 new.',
    ],
    [
      'a changed encrypted file, even with a stale choice, is only auto-replaced',
      subject({ modified: ['a', 'enc'], escrow_files: ['enc'] }),
      { a: 'accept', enc: 'accept' },
      'Accept 1 modified file, auto-replace 1 escrow.',
    ],
    [
      'no clause applies: a lone "."',
      subject({ modified: ['a'], config_conflicts: ['c'] }),
      { a: 'keep', c: 'accept' },
      '.',
    ],
    [
      'a merged modified file and an accepted config are not summarised',
      subject({ modified: ['a'], config_conflicts: ['c'], new_files: ['n'] }),
      { a: 'merge', c: 'accept' },
      'add 1 new.',
    ],
  ])('%s', (_, comparison, chosen, text) => {
    expect(summarize_choices(comparison, choices(chosen))).toBe(text);
  });
});

describe('build_apply_selection', () => {
  const comparison = subject({
    modified: ['client/main.lua', 'client/enc.lua', 'server/kept.lua'],
    new_files: ['client/new.lua', 'client/new_enc.lua'],
    escrow_files: ['client/enc.lua', 'client/new_enc.lua'],
    config_conflicts: ['config.lua', 'shared/locale.json', 'data/config.yml'],
  });

  it.each<[string, Record<string, FileChoice>, [string, string][], string[], Record<string, string>]>([
    [
      'orders the lists; a changed encrypted file goes once, with the escrow files; a new one is new and escrow',
      { 'client/main.lua': 'accept', 'client/enc.lua': 'accept', 'server/kept.lua': 'keep', 'config.lua': 'keep', 'shared/locale.json': 'accept', 'data/config.yml': 'keep' },
      [],
      ['client/main.lua', 'client/new.lua', 'client/new_enc.lua', 'client/enc.lua', 'client/new_enc.lua', 'shared/locale.json'],
      {},
    ],
    [
      '"Keep Mine" on an encrypted file still sends it through the escrow list',
      { 'client/main.lua': 'keep', 'client/enc.lua': 'keep', 'server/kept.lua': 'keep', 'config.lua': 'keep', 'shared/locale.json': 'keep', 'data/config.yml': 'keep' },
      [],
      ['client/new.lua', 'client/new_enc.lua', 'client/enc.lua', 'client/new_enc.lua'],
      {},
    ],
    [
      'a merged file is sent with its text',
      { 'client/main.lua': 'merge', 'config.lua': 'merge' },
      [['config.lua', 'a\nb'], ['client/main.lua', 'x']],
      ['client/main.lua', 'client/new.lua', 'client/new_enc.lua', 'client/enc.lua', 'client/new_enc.lua', 'config.lua'],
      { 'config.lua': 'a\nb', 'client/main.lua': 'x' },
    ],
    [
      'merge then "Accept New" sends the file and no text; merge then "Keep Mine" sends neither',
      { 'config.lua': 'accept', 'shared/locale.json': 'keep' },
      [['config.lua', 'merged'], ['shared/locale.json', 'merged too']],
      ['client/new.lua', 'client/new_enc.lua', 'client/enc.lua', 'client/new_enc.lua', 'config.lua'],
      {},
    ],
  ])('%s', (_, chosen, merged, selected, texts) => {
    const result = build_apply_selection(comparison, choices(chosen), new Map(merged));
    expect(result.selectedFiles).toEqual(selected);
    expect(result.mergedConfigs).toEqual(texts);
  });

  it('a path named like an object key stays a plain key of the merged texts', () => {
    const odd = subject({ config_conflicts: ['__proto__'] });
    const result = build_apply_selection(odd, choices({}).set('__proto__', 'merge'), new Map([['__proto__', 'text']]));
    expect(JSON.stringify(result.mergedConfigs)).toBe('{"__proto__":"text"}');
    expect(Object.getPrototypeOf(result.mergedConfigs)).toBe(Object.prototype);
  });
});

describe('escrow_preview', () => {
  it.each<[string[], string]>([
    [[], ''],
    [['a.lua'], 'a.lua'],
    [['a.lua', 'b.lua', 'c.lua'], 'a.lua, b.lua, c.lua'],
    [['a.lua', 'b.lua', 'c.lua', 'd.lua', 'e.lua'], 'a.lua, b.lua, c.lua + 2 more'],
  ])('%j', (paths, text) => {
    expect(escrow_preview(paths)).toBe(text);
  });
});
