import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest';
import type { WebManifest, WebScript } from '../service/types';
import { match_local_scripts } from './match';
import type { ScannedResource, ScriptEntry } from './types';

const res = (slug: string, version = '1.0', file_count = 3): ScannedResource => ({ slug, version, file_count });
const script = (fields: WebScript): WebScript => ({ id: fields.slug, name: fields.slug, partner_name: 'Acme', ...fields });
const manifest = (script_slug: string, version: string, bundle_id?: number | string): WebManifest =>
  bundle_id === undefined ? { script_slug, version } : { script_slug, version, bundle_id };

let log: MockInstance;
beforeEach(() => {
  log = vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => log.mockRestore());

describe('unmatched resources', () => {
  it('are framework or untracked, with the version or "?"', () => {
    const entries = match_local_scripts([res('qb-garages', ''), res('renewed-lib', '2.0', 7), res('QB-Custom')], [], []);
    expect(entries).toEqual<ScriptEntry[]>([
      { id: 'qb-garages', name: 'qb-garages', dev: 'QBCore', v: '?', st: 'framework', f: 3, partner: 'framework', framework: 'QBCore', bundle_name: null },
      { id: 'renewed-lib', name: 'renewed-lib', dev: 'Unknown', v: '2.0', st: 'untracked', f: 7, partner: 'none', framework: null, bundle_name: null },
      { id: 'QB-Custom', name: 'QB-Custom', dev: 'QBCore', v: '1.0', st: 'framework', f: 3, partner: 'framework', framework: 'QBCore', bundle_name: null },
    ]);
    expect(entries[0]).not.toHaveProperty('lv');
    expect(entries[0]).not.toHaveProperty('skip');
  });

  it('a catalogue match wins over the framework table', () => {
    const [entry] = match_local_scripts([res('qb-garages')], [script({ slug: 'qb-garages', latest_version: '1.0' })], []);
    expect(entry).toMatchObject({ st: 'current', partner: 'regular', framework: null, dev: 'Acme' });
  });
});

describe('matched resources', () => {
  it('match on the catalogue name as well as the slug', () => {
    const [entry] = match_local_scripts(
      [res('fancy_hud')],
      [{ id: 42, slug: 'fancy-hud-v2', name: 'fancy_hud', latest_version: '1.0', partner_tier: 'premium' }],
      [],
    );
    expect(entry).toEqual({
      id: 42, name: 'fancy_hud', dev: 'Unknown', v: '1.0', lv: '1.0', st: 'current', f: 3,
      partner: 'premium', framework: null, bundle_name: null, slug: 'fancy-hud-v2',
    });
  });

  it('names compare case-sensitively', () => {
    const [entry] = match_local_scripts([res('Fancy')], [script({ slug: 'fancy', name: 'fancy' })], []);
    expect(entry!.st).toBe('untracked');
  });

  it.each([
    { name: 'chained over three newer manifests', local: '1.0', latest: '1.3', versions: ['1.1', '1.2', '1.3'], st: 'chained', skip: 3 },
    { name: 'a single newer manifest is an update', local: '1.0', latest: '1.3', versions: ['1.3'], st: 'update', skip: undefined },
    { name: 'version order: 1.10 and 1.11 are both newer than 1.9', local: '1.9', latest: '1.11', versions: ['1.10', '1.11'], st: 'chained', skip: 2 },
    { name: 'version order: a stray 1.9 is not newer than 1.10', local: '1.10', latest: '1.11', versions: ['1.9', '1.11'], st: 'update', skip: undefined },
    { name: 'version order: 10.0 is newer than 2.0, 2.0 not newer than 10.0', local: '2.0', latest: '10.0', versions: ['2.0', '9.1', '10.0'], st: 'chained', skip: 2 },
    { name: 'version order: a pre-release of the installed version is not newer', local: '2.0.0', latest: '2.1.0', versions: ['2.0.0-beta', 'v2.1.0'], st: 'update', skip: undefined },
    { name: 'unreadable versions still compare as text', local: '1.0', latest: 'next', versions: ['next', 'nightly'], st: 'chained', skip: 2 },
    { name: 'up to date', local: '1.3', latest: '1.3', versions: ['1.1', '1.2', '1.3'], st: 'current', skip: undefined },
    { name: 'unknown installed version is current', local: '', latest: '1.3', versions: ['1.1', '1.2'], st: 'current', skip: undefined },
    { name: 'no latest version is current', local: '1.0', latest: undefined, versions: ['1.1', '1.2'], st: 'current', skip: 2 },
    { name: 'empty latest version is current', local: '1.0', latest: '', versions: [], st: 'current', skip: undefined },
    { name: 'differs without manifests is an update', local: '2.0', latest: '1.0', versions: [], st: 'update', skip: undefined },
  ])('$name', ({ local, latest, versions, st, skip }) => {
    const catalogue = [script({ slug: 'radio', ...(latest === undefined ? {} : { latest_version: latest }) })];
    const [entry] = match_local_scripts([res('radio', local)], catalogue, versions.map((v) => manifest('radio', v)));
    expect(entry!.st).toBe(st);
    expect(entry!.skip).toBe(skip);
    expect(entry!.v).toBe(local || 'unknown');
    if (latest === undefined) expect(entry).not.toHaveProperty('lv');
    else expect(entry!.lv).toBe(latest);
  });

  it('counts only manifests of the pick\'s bundle, plus those without a bundle', () => {
    const catalogue = [script({ slug: 'radio', bundle_id: 7, latest_version: '2.0' })];
    const manifests = [manifest('radio', '1.5', 7), manifest('radio', '1.6', 8), manifest('radio', '1.7'), manifest('radio', '1.8', '7'), manifest('other', '1.9', 7)];
    const [entry] = match_local_scripts([res('radio')], catalogue, manifests);
    expect(entry).toMatchObject({ st: 'chained', skip: 2 });
  });

  it('counts every manifest of the slug when the pick has no bundle', () => {
    const manifests = [manifest('radio', '1.5', 7), manifest('radio', '1.6', 8), manifest('radio', '1.7')];
    const [entry] = match_local_scripts([res('radio')], [script({ slug: 'radio', latest_version: '2.0' })], manifests);
    expect(entry!.skip).toBe(3);
  });

  it('falls back to the slug and "Unknown" for missing fields', () => {
    const [entry] = match_local_scripts([res('bare')], [{ slug: 'bare', name: '', partner_name: '' }], []);
    expect(entry).toMatchObject({ id: 'bare', name: 'bare', dev: 'Unknown', partner: 'regular' });
  });
});

describe('bundle picks', () => {
  const cases: { name: string; catalogue: WebScript[]; installed: string[]; picked: string; log: string | null }[] = [
    {
      name: 'a single candidate is taken without a log line',
      catalogue: [script({ id: 1, slug: 'core' })],
      installed: [],
      picked: '1',
      log: null,
    },
    {
      name: 'no candidate with a bundle keeps the first, score -1',
      catalogue: [script({ id: 1, slug: 'core' }), script({ id: 2, slug: 'core' })],
      installed: [],
      picked: '1',
      log: '[Bundle] core: 2 matches, picked unbundled (score: -1)',
    },
    {
      name: 'a bundled candidate with score 0 beats an unbundled first',
      catalogue: [script({ id: 1, slug: 'core' }), script({ id: 2, slug: 'core', bundle_id: 9, bundle_name: 'Pack' }), script({ slug: 'pack_extra', bundle_id: 9 })],
      installed: [],
      picked: '2',
      log: '[Bundle] core: 2 matches, picked Pack (score: 0)',
    },
    {
      name: 'the bundle with more other installed members wins',
      catalogue: [
        script({ id: 1, slug: 'core', bundle_id: 'a', bundle_name: 'A' }),
        script({ id: 2, slug: 'core', bundle_id: 'b', bundle_name: 'B' }),
        script({ slug: 'a_one', bundle_id: 'a' }),
        script({ slug: 'b_one', bundle_id: 'b' }),
        script({ slug: 'b_two', bundle_id: 'b' }),
      ],
      installed: ['a_one', 'b_one', 'b_two'],
      picked: '2',
      log: '[Bundle] core: 2 matches, picked B (score: 2)',
    },
    {
      name: 'on equal scores the earlier candidate stays',
      catalogue: [
        script({ id: 1, slug: 'core', bundle_id: 'a', bundle_name: 'A' }),
        script({ id: 2, slug: 'core', bundle_id: 'b', bundle_name: 'B' }),
        script({ slug: 'a_one', bundle_id: 'a' }),
        script({ slug: 'b_one', bundle_id: 'b' }),
      ],
      installed: ['a_one', 'b_one'],
      picked: '1',
      log: '[Bundle] core: 2 matches, picked A (score: 1)',
    },
    {
      name: 'members that are the resource itself or not installed do not count; duplicates count twice',
      catalogue: [
        script({ id: 1, slug: 'core', bundle_id: 'a', bundle_name: 'A' }),
        script({ id: 2, slug: 'core', bundle_id: 'b', bundle_name: 'B' }),
        script({ slug: 'a_one', bundle_id: 'a' }),
        script({ slug: 'a_one', bundle_id: 'a' }),
        script({ slug: 'core', bundle_id: 'b' }),
        script({ slug: 'core', bundle_id: 'b' }),
        script({ slug: 'b_missing', bundle_id: 'b' }),
      ],
      installed: ['a_one'],
      picked: '1',
      log: '[Bundle] core: 4 matches, picked A (score: 2)',
    },
    {
      name: 'a script matched by slug and by name counts once',
      catalogue: [script({ id: 1, slug: 'core', name: 'core' }), script({ id: 2, slug: 'x', name: 'core', bundle_id: 3 })],
      installed: [],
      picked: '2',
      log: '[Bundle] core: 2 matches, picked unbundled (score: 0)',
    },
  ];

  it.each(cases)('$name', ({ catalogue, installed, picked, log: line }) => {
    const resources = [res('core'), ...installed.map((slug) => res(slug))];
    const [entry] = match_local_scripts(resources, catalogue, []);
    expect(String(entry!.id)).toBe(picked);
    const bundle_lines = log.mock.calls.map((call) => call[0]).filter((text) => String(text).startsWith('[Bundle] core'));
    expect(bundle_lines).toEqual(line === null ? [] : [line]);
  });
});

describe('result shape', () => {
  it.each([
    { name: 'no resources', lists: [undefined, [script({ slug: 'a' })], []], st: [] },
    { name: 'no catalogue', lists: [[res('a'), res('ox_lib')], null, [manifest('a', '2')]], st: ['untracked', 'framework'] },
    { name: 'no manifests', lists: [[res('a')], [script({ slug: 'a', latest_version: '2' })], undefined], st: ['update'] },
  ] as const)('an absent list counts as empty: $name', ({ lists, st }) => {
    const [resources, catalogue, manifests] = lists;
    expect(match_local_scripts(resources, catalogue, manifests).map((e) => e.st)).toEqual(st);
  });

  it('has one entry per resource in resource order, duplicates included', () => {
    const resources = [res('b'), res('a'), res('b')];
    const entries = match_local_scripts(resources, [script({ slug: 'a' })], []);
    expect(entries.map((e) => e.id)).toEqual(['b', 'a', 'b']);
  });

  it('keeps the invariants between status and partner', () => {
    const catalogue = [script({ slug: 'a', latest_version: '2' }), script({ slug: 'b', latest_version: '1.0', partner_tier: 'premium' })];
    const entries = match_local_scripts([res('a'), res('b'), res('ox_lib'), res('zzz')], catalogue, [manifest('a', '3'), manifest('a', '4')]);
    for (const entry of entries) {
      expect(entry.partner === 'framework').toBe(entry.st === 'framework');
      expect(entry.partner === 'none').toBe(entry.st === 'untracked');
      if (entry.st === 'chained') expect(entry.skip).toBeGreaterThan(1);
    }
    expect(entries.map((e) => e.st)).toEqual(['chained', 'current', 'framework', 'untracked']);
  });
});
