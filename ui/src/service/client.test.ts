import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import { SERVICE_ENDPOINT, SERVICE_TIME_LIMIT_MS } from '../build_settings';
import {
  API_BASE,
  archive_query,
  check_registered_scripts,
  check_service_health,
  default_installer_url,
  downloads_page_url,
  fetch_agent_version,
  fetch_news,
  fetch_partners,
  fetch_script_manifests,
  fetch_web_manifests,
  fetch_web_scripts,
  first_script_manifest,
  no_answer_text,
  partner_logo_url,
  registered_scripts_address,
  script_manifests_address,
} from './client';

type Reply = { status?: number; body?: unknown; raw?: string } | Error;

/** Answers each address with its reply (first matching prefix wins); records every call. */
function serve(replies: Record<string, Reply>): Mock {
  const mock = vi.fn(async (address: string) => {
    const key = Object.keys(replies).find((k) => address === API_BASE + k || address.startsWith(API_BASE + k + '?'));
    const reply = key === undefined ? new TypeError('Failed to fetch') : replies[key]!;
    if (reply instanceof Error) throw reply;
    const text = reply.raw ?? JSON.stringify(reply.body ?? {});
    return new Response(text, { status: reply.status ?? 200 });
  });
  vi.stubGlobal('fetch', mock);
  return mock;
}

beforeEach(() => vi.unstubAllGlobals());
afterEach(() => vi.unstubAllGlobals());

describe('the API base and the browser addresses', () => {
  it('derive from the service endpoint', () => {
    expect(API_BASE).toBe(`${SERVICE_ENDPOINT}/api`);
    expect(downloads_page_url()).toBe(`${SERVICE_ENDPOINT}/downloads`);
    expect(default_installer_url('2.3.0')).toBe(`${SERVICE_ENDPOINT}/downloads/Kestravon_2.3.0_x64-setup.exe`);
  });
});

describe('requests', () => {
  it('are plain GETs without credentials or cache', async () => {
    const fetch = serve({ '/scripts': { body: { scripts: [] } } });
    await fetch_web_scripts();
    expect(fetch).toHaveBeenCalledWith(`${API_BASE}/scripts`, {
      method: 'GET', credentials: 'omit', cache: 'no-store', signal: expect.any(AbortSignal),
    });
  });
});

describe('the time limit', () => {
  /**
   * A service that accepts the request and then stays silent: the reply never
   * begins (`headers`), or begins and its body never ends (`body`). Either is
   * given up only through the request's abort signal.
   */
  function silent(where: 'headers' | 'body'): Mock {
    const hang = (signal: AbortSignal) =>
      new Promise<never>((_, reject) => signal.addEventListener('abort', () => reject(new DOMException('Fetch is aborted', 'AbortError'))));
    const mock = vi.fn(async (_address: string, init: RequestInit) => {
      const signal = init.signal!;
      if (where === 'headers') return hang(signal);
      return { ok: true, status: 200, json: () => hang(signal) } as unknown as Response;
    });
    vi.stubGlobal('fetch', mock);
    return mock;
  }

  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const NO_ANSWER = new TypeError(no_answer_text());
  // What each request yields once the limit has passed: the failure a network failure gives it.
  const cases: [string, 'headers' | 'body', () => Promise<unknown>, unknown][] = [
    ['health is offline (no reply)', 'headers', check_service_health, { online: false }],
    ['health is offline (no body)', 'body', check_service_health, { online: false }],
    ['the catalogue fails', 'headers', fetch_web_scripts, NO_ANSWER],
    ['the manifest list fails (no body)', 'body', fetch_web_manifests, NO_ANSWER],
    ['the partners fail', 'headers', fetch_partners, NO_ANSWER],
    ['the news fail', 'headers', fetch_news, NO_ANSWER],
    ['the registration check fails', 'headers', () => check_registered_scripts({ resource_folders: ['a'] }), NO_ANSWER],
    ['the registration check fails (no body)', 'body', () => check_registered_scripts({ resource_folders: ['a'] }), NO_ANSWER],
    ['a script\'s manifests count as none', 'headers', () => fetch_script_manifests('a'), []],
    ['the agent version fails', 'headers', fetch_agent_version, NO_ANSWER],
  ];

  it.each(cases)('%s', async (_, where, run, outcome) => {
    silent(where);
    let settled: { value?: unknown; error?: unknown } | null = null;
    run().then((value) => (settled = { value }), (error: unknown) => (settled = { error }));
    await vi.advanceTimersByTimeAsync(SERVICE_TIME_LIMIT_MS - 1);
    expect(settled).toBeNull();
    await vi.advanceTimersByTimeAsync(where === 'body' ? SERVICE_TIME_LIMIT_MS : 1);
    expect(settled).toEqual(outcome instanceof Error ? { error: outcome } : { value: outcome });
    expect(vi.getTimerCount()).toBe(0);
  });

  it('a request answered in time leaves no timer behind and is not aborted', async () => {
    const fetch = serve({ '/scripts': { body: { scripts: [{ slug: 'a' }] } } });
    expect(await fetch_web_scripts()).toEqual([{ slug: 'a' }]);
    expect(vi.getTimerCount()).toBe(0);
    expect((fetch.mock.calls[0]![1] as RequestInit).signal!.aborted).toBe(false);
  });

  it('a network failure keeps the browser\'s own text', async () => {
    serve({});
    await expect(fetch_web_scripts()).rejects.toThrow('Failed to fetch');
  });

  it.each([[15000, 'no answer within 15 s'], [5000, 'no answer within 5 s'], [2500, 'no answer within 2.5 s']])(
    'is named in seconds: %i ms', (ms, text) => expect(no_answer_text(ms)).toBe(text),
  );
});

describe('list envelopes', () => {
  const lists = [
    { name: 'scripts', run: fetch_web_scripts, path: '/scripts', key: 'scripts', failure: 'Failed to fetch scripts', item: { slug: 'a', name: 'A', id: 1 } },
    { name: 'manifests', run: fetch_web_manifests, path: '/manifests', key: 'manifests', failure: 'Failed to fetch manifests', item: { script_slug: 'a', version: '1.0' } },
    { name: 'partners', run: fetch_partners, path: '/partners', key: 'partners', failure: 'Failed to fetch partners', item: { name: 'P', tier: 'premium' } },
  ];

  it.each(lists)('$name: the list under its key', async ({ run, path, key, item }) => {
    serve({ [path]: { body: { [key]: [item, item] } } });
    await expect(run()).resolves.toEqual([item, item]);
  });

  it.each(lists)('$name: a reply without the key, or of the wrong shape, is an empty list', async ({ run, path, key }) => {
    for (const body of [{}, { [key]: 'nope' }, { [key]: null }, [1, 2], 'text', null]) {
      serve({ [path]: { body } });
      await expect(run()).resolves.toEqual([]);
    }
  });

  it.each(lists)('$name: a non-success status fails with its message', async ({ run, path, key, failure }) => {
    serve({ [path]: { status: 500, body: { [key]: [] } } });
    await expect(run()).rejects.toThrow(failure);
  });

  it.each(lists)('$name: a body that is not JSON fails', async ({ run, path }) => {
    serve({ [path]: { raw: '<html>oops</html>' } });
    await expect(run()).rejects.toBeInstanceOf(SyntaxError);
  });

  it.each(lists)('$name: a network failure fails with its own error', async ({ run }) => {
    serve({});
    await expect(run()).rejects.toThrow('Failed to fetch');
  });
});

describe('record reading', () => {
  it('keeps only the keys it reads, of the right type, and drops items that are not objects', async () => {
    serve({
      '/scripts': {
        body: {
          scripts: [
            { id: 'x1', slug: 'a', name: 'A', bundle_id: 4, bundle_name: 'B', latest_version: '1.0', partner_name: 'P', partner_tier: 'premium', extra: 1 },
            { id: { nested: true }, slug: 7, name: null, latest_version: 1.2 },
            'not a record',
            null,
            [1],
          ],
        },
      },
    });
    await expect(fetch_web_scripts()).resolves.toEqual([
      { id: 'x1', slug: 'a', name: 'A', bundle_id: 4, bundle_name: 'B', latest_version: '1.0', partner_name: 'P', partner_tier: 'premium' },
      {},
    ]);
  });

  it('keeps HTML in texts as plain text', async () => {
    serve({ '/news': { body: { news: [{ id: 1, title: '<img src=x onerror=alert(1)>' }] } } });
    await expect(fetch_news()).resolves.toEqual([{ id: 1, title: '<img src=x onerror=alert(1)>' }]);
  });

  it('reads a huge list whole', async () => {
    const scripts = Array.from({ length: 100_000 }, (_, i) => ({ id: i, slug: `s${i}` }));
    serve({ '/scripts': { body: { scripts } } });
    const read = await fetch_web_scripts();
    expect(read).toHaveLength(100_000);
    expect(read[99_999]).toEqual({ id: 99_999, slug: 's99999' });
    // A hundred thousand records take seconds on a loaded machine.
  }, 30_000);

  it('reads manifests with their file lists, filtering non-texts', async () => {
    serve({ '/manifests': { body: { manifests: [{ script_slug: 'a', sql_required: 'yes', changed_files: ['x.lua', 3, 'y.lua'] }] } } });
    await expect(fetch_web_manifests()).resolves.toEqual([{ script_slug: 'a', changed_files: ['x.lua', 'y.lua'] }]);
  });
});

describe('check_service_health', () => {
  it.each<[string, Reply, Record<string, unknown>]>([
    ['a success reply', { body: { status: 'ok' } }, { online: true, status: 'ok' }],
    ['a success reply that says offline', { body: { online: false } }, { online: false }],
    ['status 503', { status: 503, body: { online: true } }, { online: false }],
    ['a body that is not JSON', { raw: 'up' }, { online: false }],
    ['a network failure', new TypeError('Failed to fetch'), { online: false }],
  ])('%s', async (_, reply, expected) => {
    serve({ '/health': reply });
    await expect(check_service_health()).resolves.toEqual(expected);
  });
});

describe('fetch_news and fetch_agent_version ignore the status', () => {
  it('reads the body of an error status', async () => {
    serve({ '/news': { status: 500, body: { news: [{ id: 1 }] } }, '/agent/version': { status: 404, body: { version: '9.9.9' } } });
    await expect(fetch_news()).resolves.toEqual([{ id: 1 }]);
    await expect(fetch_agent_version()).resolves.toEqual({ version: '9.9.9' });
  });

  it('asks for six news posts', async () => {
    const fetch = serve({ '/news': { body: { news: [] } } });
    await fetch_news();
    expect(fetch.mock.calls[0]![0]).toBe(`${API_BASE}/news?limit=6`);
  });

  it('fails on a body that is not JSON, or a network failure', async () => {
    serve({ '/news': { raw: 'x' }, '/agent/version': { raw: '' } });
    await expect(fetch_news()).rejects.toThrow();
    await expect(fetch_agent_version()).rejects.toThrow();
  });

  it('reads a release of the wrong shape as one without keys', async () => {
    serve({ '/agent/version': { body: ['2.0'] } });
    await expect(fetch_agent_version()).resolves.toEqual({});
  });
});

describe('registration check addresses', () => {
  it.each([
    { name: 'resource folders and a bracketed root', archive: { resource_folders: ['a', 'b'], root_folder: '[my scripts]', detected_script: 'z' }, address: '/scripts/check?slugs=a,b&root_folder=my%20scripts' },
    { name: 'the detected script when there are no folders', archive: { resource_folders: [], detected_script: 'solo', root_folder: null }, address: '/scripts/check?slugs=solo' },
    { name: 'no names at all', archive: { resource_folders: [], detected_script: null }, address: '/scripts/check?slugs=' },
    { name: 'only one bracket of each side is removed', archive: { resource_folders: ['a'], root_folder: '[[x]]' }, address: '/scripts/check?slugs=a&root_folder=%5Bx%5D' },
    { name: 'a root of only brackets counts as none', archive: { resource_folders: ['a'], root_folder: '[]' }, address: '/scripts/check?slugs=a' },
    { name: 'root encoded as a URI component', archive: { resource_folders: ['a'], root_folder: "é&=/?#!~*'()" }, address: "/scripts/check?slugs=a&root_folder=%C3%A9%26%3D%2F%3F%23!~*'()" },
    { name: 'names keep their plain characters', archive: { resource_folders: ['qb-core', 'esx_menu.v2'] }, address: '/scripts/check?slugs=qb-core,esx_menu.v2' },
    { name: 'a name cannot add query parameters', archive: { resource_folders: ['a&root_folder=evil', 'b#c'] }, address: '/scripts/check?slugs=a%26root_folder%3Devil,b%23c' },
  ])('$name', ({ archive, address }) => {
    const { names, root } = archive_query(archive);
    expect(registered_scripts_address(names, root)).toBe(API_BASE + address);
  });

  it('reads the scripts list whatever the status; a failure goes to the caller', async () => {
    serve({ '/scripts/check': { status: 404, body: { scripts: [{ slug: 'a' }] } } });
    await expect(check_registered_scripts({ resource_folders: ['a'] })).resolves.toEqual([{ slug: 'a' }]);
    serve({});
    await expect(check_registered_scripts({ resource_folders: ['a'] })).rejects.toThrow();
  });
});

describe('script manifests', () => {
  it.each([
    ['my script', undefined, '/manifests/my%20script'],
    ['a/b', 5, '/manifests/a%2Fb?bundle_id=5'],
    ['x', 'b-1', '/manifests/x?bundle_id=b-1'],
    ['x', '', '/manifests/x'],
  ])('%s with bundle %s', (slug, bundle, address) => {
    expect(script_manifests_address(slug, bundle)).toBe(API_BASE + address);
  });

  it('a failed request counts as an empty list', async () => {
    serve({ '/manifests/a': { raw: 'not json' } });
    await expect(fetch_script_manifests('a')).resolves.toEqual([]);
  });

  it('takes the first manifest of the first script that has any, with that script\'s bundle', async () => {
    const fetch = serve({
      '/manifests/first': { body: { manifests: [] } },
      '/manifests/broken': new TypeError('down'),
      '/manifests/second': { body: { manifests: [{ script_slug: 'second', version: '2.0', bundle_id: 99 }, { version: '1.0' }] } },
      '/manifests/third': { body: { manifests: [{ version: '3.0' }] } },
    });
    const manifest = await first_script_manifest([
      { slug: 'first' },
      { slug: 'broken' },
      { slug: 'second', bundle_id: 4, bundle_name: 'Pack' },
      { slug: 'third' },
    ]);
    expect(manifest).toEqual({ script_slug: 'second', version: '2.0', bundle_id: 4, bundle_name: 'Pack' });
    expect(fetch.mock.calls.map((call) => call[0])).toEqual([
      `${API_BASE}/manifests/first`,
      `${API_BASE}/manifests/broken`,
      `${API_BASE}/manifests/second?bundle_id=4`,
    ]);
  });

  it('yields null when no script has a manifest', async () => {
    serve({ '/manifests/a': { body: {} } });
    await expect(first_script_manifest([{ slug: 'a' }])).resolves.toBeNull();
  });
});

describe('partner_logo_url', () => {
  it.each([
    ['/static/logos/acme.png', `${API_BASE}/logo/acme.png`],
    ['https://cdn.example/x/acme.png', `${API_BASE}/logo/acme.png`],
    ['acme.png', `${API_BASE}/logo/acme.png`],
    ['', null],
    [undefined, null],
  ])('%s', (logo_url, address) => {
    expect(partner_logo_url(logo_url === undefined ? { name: 'A' } : { name: 'A', logo_url })).toBe(address);
  });
});
