import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as commands from '../native/commands';
import * as client from '../service/client';
import { ChainedUpdatesScreen } from './ChainedUpdatesScreen';
import { FileDiffScreen } from './FileDiffScreen';
import { CATALOGUE, MANIFESTS, ONLY_CURRENT, SERVER } from './screen_fixtures';
import { ScriptsScreen } from './ScriptsScreen';

vi.mock('../native/commands');
vi.mock('../service/client');

const native = vi.mocked(commands);
const service = vi.mocked(client);

const settle = () => act(async () => {
  await new Promise((resolve) => setTimeout(resolve, 0));
});

const tabs = () => screen.getAllByRole('button').map((b) => b.textContent).filter((t) => /\(\d+\)$/.test(t ?? ''));
const rows = () => screen.queryAllByTestId('script-row');
const row = (name: string) => rows().find((r) => r.textContent?.includes(name))!;

async function mount() {
  const navigate = vi.fn();
  render(<ScriptsScreen navigate={navigate} />);
  await settle();
  return navigate;
}

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'log').mockImplementation(() => {});
  native.get_config.mockResolvedValue({ server_path: '/srv', backup_path: null, auto_backup: true, max_backups: 10 });
  native.scan_resources.mockResolvedValue(SERVER);
  service.fetch_web_scripts.mockResolvedValue(CATALOGUE);
  service.fetch_web_manifests.mockResolvedValue(MANIFESTS);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.clearAllMocks();
});

describe('Scripts', () => {
  it('counts the entries and shows the tabs that hold some, with All always', async () => {
    await mount();
    expect(screen.getByText('6 scripts detected on your server')).toBeTruthy();
    expect(tabs()).toEqual(['All (6)', 'Updates (2)', 'Chained (1)', 'Current (1)', 'Framework (1)', 'Untracked (1)']);
    fireEvent.click(screen.getByText('Updates (2)'));
    await settle();
    expect(rows().map((r) => r.dataset.status)).toEqual(['update', 'update']);
  });

  it('shows each status with its badges and byline, names as text', async () => {
    await mount();
    const text = (name: string) => row(name).textContent;
    expect(text('Nordlys Phone')).toMatch(/^Nordlys PhonePremiumUp to dateby Nordlysv3\.1\.04 files$/);
    expect(text('Amberforge Banking')).toContain('RegularUpdateby Amberforge · Bundle: Money Pack');
    expect(text('Redshift Heists')).toContain('Premium3 behind');
    expect(text('qb-core')).toContain('QBCoreby QBCore');
    expect(text('my_thing')).toContain('Localby Unknownv0.12 files');
    expect(text('<b>HUD</b>')).toContain('by Unknown');
    expect(row('<b>HUD</b>').querySelector('b')).toBeNull();
  });

  it.each([
    ['Nordlys Phone', 'diff'],
    ['Amberforge Banking', 'diff'],
    ['Redshift Heists', 'chained'],
  ])('a click on %s opens %s', async (name, target) => {
    const navigate = await mount();
    fireEvent.click(row(name));
    expect(navigate.mock.calls).toEqual([[target]]);
  });

  it.each(['qb-core', 'my_thing'])('%s is not clickable', async (name) => {
    const navigate = await mount();
    fireEvent.click(row(name));
    expect(navigate).not.toHaveBeenCalled();
    expect(row(name).style.opacity).toBe('0.6');
  });

  it.each([
    ['Amberforge Banking', '#3b8cf5'],
    ['Redshift Heists', '#f59e0b'],
  ])('"Update via Portal CFX" on %s opens the wizard only', async (name, colour) => {
    const navigate = await mount();
    const button = [...row(name).querySelectorAll('button')].find((b) => b.textContent === 'Update via Portal CFX')!;
    expect(button.style.background).toBe(colour);
    fireEvent.click(button);
    expect(navigate.mock.calls).toEqual([['portal']]);
    expect(row('Nordlys Phone').querySelector('button')).toBeNull();
  });

  it('hides a tab whose count fell to 0 even while it is active', async () => {
    await mount();
    fireEvent.click(screen.getByText('Chained (1)'));
    native.scan_resources.mockResolvedValue(ONLY_CURRENT);
    fireEvent.click(screen.getByText('Rescan'));
    await settle();
    expect(native.get_config).toHaveBeenCalledTimes(2);
    expect(tabs()).toEqual(['All (1)', 'Current (1)']);
    expect(screen.getByText('No scripts in this category')).toBeTruthy();
  });

  it.each([
    ['no server folder', () => native.get_config.mockResolvedValue({ server_path: null, backup_path: null, auto_backup: true, max_backups: 10 })],
    ['a failed get_config', () => native.get_config.mockRejectedValue('unreadable')],
    ['a null scan', () => native.scan_resources.mockResolvedValue(null)],
    ['a failing scan', () => native.scan_resources.mockRejectedValue('Resources folder not found')],
  ])('shows 0 scripts for %s', async (_name, arrange) => {
    arrange();
    await mount();
    expect(screen.getByText('0 scripts detected on your server')).toBeTruthy();
    expect(tabs()).toEqual(['All (0)']);
    expect(screen.getByText('No scripts in this category')).toBeTruthy();
  });

  it('makes every resource unmatched when the catalogue fails, and says why', async () => {
    service.fetch_web_scripts.mockRejectedValue(new Error('Failed to fetch scripts'));
    await mount();
    expect(tabs()).toEqual(['All (6)', 'Framework (1)', 'Untracked (5)']);
    expect(screen.getByTestId('service-notice').textContent).toContain(
      'Could not reach the Kestravon serviceThe script catalogue could not be read from 127.0.0.1:8790 (Failed to fetch scripts).');
  });

  it('rescans on "Try Again"; the notice goes once the service answers', async () => {
    service.fetch_web_scripts.mockRejectedValueOnce(new TypeError('Load failed'));
    await mount();
    expect(screen.getByTestId('service-notice')).toBeTruthy();
    fireEvent.click(screen.getByText('Try Again'));
    await settle();
    expect(native.scan_resources).toHaveBeenCalledTimes(2);
    expect(screen.queryByTestId('service-notice')).toBeNull();
    expect(tabs()).toContain('Current (1)');
  });

  it('disables Rescan while scanning', async () => {
    let finish: (v: typeof SERVER) => void = () => {};
    native.scan_resources.mockReturnValue(new Promise((resolve) => { finish = resolve; }));
    await mount();
    const button = screen.getByText('Scanning...').closest('button')!;
    expect(button.disabled).toBe(true);
    finish(SERVER);
    await settle();
    expect(screen.getByText('Rescan').closest('button')!.disabled).toBe(false);
  });
});

describe('Chained Updates and File Diff', () => {
  it.each([
    ['Chained Updates', ChainedUpdatesScreen, 'No Chained Updates'],
    ['File Diff', FileDiffScreen, 'No Diff Available'],
  ] as const)('%s shows its fixed text and leads to Scripts', (title, Screen, empty) => {
    const navigate = vi.fn();
    render(<Screen navigate={navigate} />);
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe(title);
    expect(screen.getByText(empty)).toBeTruthy();
    fireEvent.click(screen.getByText('Go to Scripts'));
    expect(navigate.mock.calls).toEqual([['scripts']]);
  });
});
