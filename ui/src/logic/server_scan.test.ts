import { describe, expect, it } from 'vitest';
import { kept_entries, scan_entries, type ScanSources } from './server_scan';
import { entry } from './test_entry';

describe('server scan', () => {
  const sources = (over: Partial<ScanSources>): ScanSources => ({
    scan: async () => ({ scripts: [{ slug: 'nl_radio', version: '1.0', file_count: 4 }] }),
    scripts: async () => [{ id: 1, slug: 'nl_radio', name: 'Radio', latest_version: '1.1' }],
    manifests: async () => [{ script_slug: 'nl_radio', version: '1.1' }],
    ...over,
  });

  it.each([
    ['a null answer', async () => null],
    ['an answer without scripts', async () => ({})],
    ['scripts that are not a list', async () => ({ scripts: 'x' as never })],
  ])('gives nothing for %s', async (_name, scan) => {
    expect(await scan_entries('/srv', sources({ scan }))).toBeNull();
  });

  it('joins the scan with the catalogue and keeps the manifests', async () => {
    const outcome = await scan_entries('/srv', sources({}));
    expect(outcome?.entries.map((e) => [e.name, e.st, e.slug])).toEqual([['Radio', 'update', 'nl_radio']]);
    expect(outcome?.manifests).toHaveLength(1);
  });

  it('hands over the scan\'s own entries before the catalogue answers', async () => {
    let answer: (list: Awaited<ReturnType<ScanSources['scripts']>>) => void = () => {};
    const seen: string[][] = [];
    const run = scan_entries('/srv', sources({ scripts: () => new Promise((resolve) => { answer = resolve; }) }), (local) =>
      seen.push(local.map((e) => `${e.name} ${e.st}`)),
    );
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(seen).toEqual([['nl_radio untracked']]);
    answer([{ id: 1, slug: 'nl_radio', name: 'Radio', latest_version: '1.1' }]);
    expect((await run)?.entries.map((e) => `${e.name} ${e.st}`)).toEqual(['Radio update']);
    expect(seen).toHaveLength(1);
  });

  it('counts failed list requests as empty lists: every resource unmatched', async () => {
    const failing = async (): Promise<never> => { throw new Error('Failed to fetch scripts'); };
    const outcome = await scan_entries('/srv', sources({ scripts: failing, manifests: failing }));
    expect(outcome?.entries.map((e) => e.st)).toEqual(['untracked']);
    expect(outcome?.manifests).toEqual([]);
  });

  const fails = (failure: unknown) => (): Promise<never> => Promise.reject(failure);
  it.each([
    ['both answered', {}, { scripts: null, manifests: null }, 'update'],
    ['the catalogue fails', { scripts: fails(new TypeError('Load failed')) }, { scripts: 'Load failed', manifests: null }, 'untracked'],
    ['the manifests fail', { manifests: fails(new Error('Failed to fetch manifests')) }, { scripts: null, manifests: 'Failed to fetch manifests' }, 'update'],
    ['both fail, one with a plain text', { scripts: fails('offline'), manifests: fails(new SyntaxError('JSON Parse error')) },
      { scripts: 'offline', manifests: 'JSON Parse error' }, 'untracked'],
  ])('keeps why the lists failed: %s', async (_name, over: Partial<ScanSources>, failures, status) => {
    const outcome = await scan_entries('/srv', sources(over));
    expect(outcome?.failures).toEqual(failures);
    expect(outcome?.entries.map((e) => e.st)).toEqual([status]);
  });

  it('passes a failing scan on', async () => {
    await expect(scan_entries('/srv', sources({ scan: () => Promise.reject('Resources folder not found') })))
      .rejects.toBe('Resources folder not found');
  });

  it('keeps the shown list when a rescan finds nothing, replaces it otherwise', () => {
    const shown = [entry({ name: 'a' })];
    const next = [entry({ name: 'b' })];
    expect(kept_entries(shown, [])).toBe(shown);
    expect(kept_entries(shown, next)).toEqual(next);
  });

  it('answers unchanged entries with the shown objects', () => {
    const shown = [entry({ name: 'a' }), entry({ name: 'b', v: '1.0' })];
    expect(kept_entries(shown, [entry({ name: 'a' }), entry({ name: 'b', v: '1.0' })])).toBe(shown);
    const changed = kept_entries(shown, [entry({ name: 'a' }), entry({ name: 'b', v: '1.1' })]);
    expect(changed).not.toBe(shown);
    expect(changed[0]).toBe(shown[0]);
    expect(changed[1]).toEqual(entry({ name: 'b', v: '1.1' }));
    const reordered = kept_entries(shown, [entry({ name: 'b', v: '1.0' }), entry({ name: 'a' })]);
    expect(reordered).toEqual([shown[1], shown[0]]);
    expect(reordered).not.toBe(shown);
    expect(kept_entries(shown, [entry({ name: 'a' })])).toEqual([shown[0]]);
  });
});
