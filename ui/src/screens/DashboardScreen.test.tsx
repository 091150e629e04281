import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest';
import * as commands from '../native/commands';
import * as dialogs from '../native/dialogs';
import * as client from '../service/client';
import type { NewsItem } from '../service/types';
import { DashboardScreen, NEWS_PERIOD_MS } from './DashboardScreen';
import { CATALOGUE, MANIFESTS, ONLY_CURRENT, SERVER, scan_of } from './screen_fixtures';

vi.mock('../native/commands');
vi.mock('../native/dialogs');
vi.mock('../service/client');

const native = vi.mocked(commands);
const pick = vi.mocked(dialogs.pick_server_folder);
const service = vi.mocked(client);

const settle = (ms = 0) => act(async () => {
  await vi.advanceTimersByTimeAsync(ms);
});

const stat = (label: string) =>
  [...document.querySelectorAll('#tut-stats > div')].find((card) => card.textContent?.endsWith(label))?.firstElementChild?.textContent;
const scan_button = () => document.querySelector<HTMLButtonElement>('#tut-rescan button')!;

async function mount(navigate = vi.fn()) {
  const view = render(<DashboardScreen navigate={navigate} />);
  await settle();
  return { ...view, navigate };
}

let alert: MockInstance<typeof window.alert>;
let console_error: MockInstance<typeof console.error>;

beforeEach(() => {
  vi.useFakeTimers();
  alert = vi.fn();
  vi.stubGlobal('alert', alert);
  console_error = vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'log').mockImplementation(() => {});
  native.get_config.mockResolvedValue({ server_path: '/srv', backup_path: '/b', auto_backup: false, max_backups: 3 });
  native.scan_resources.mockResolvedValue(SERVER);
  native.scan_conflicts.mockResolvedValue({ conflicts: [], total: 0 });
  native.validate_server_directory.mockResolvedValue({});
  native.save_config.mockResolvedValue(null);
  service.fetch_web_scripts.mockResolvedValue(CATALOGUE);
  service.fetch_web_manifests.mockResolvedValue(MANIFESTS);
  service.fetch_news.mockResolvedValue([]);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.clearAllMocks();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('the server scan', () => {
  it('shows the counts, the first updates and the scan time for a result', async () => {
    await mount();
    expect(native.scan_resources).toHaveBeenCalledWith('/srv');
    expect(screen.getByText('/srv')).toBeTruthy();
    expect([stat('Scripts'), stat('Updates'), stat('Conflicts'), stat('Partners')]).toEqual(['6', '3', '0', '4']);
    expect(screen.getAllByTestId('recent-update').map((line) => line.textContent)).toEqual([
      'Amberforge Banking v2.0.0 → v2.1.0now',
      'Redshift Heists v1.0 → v1.3now',
      '<b>HUD</b> v5.1.0 → v5.2.0now',
    ]);
    expect(document.querySelector('#tut-stats b, [data-testid=recent-update] b')).toBeNull();
    expect(scan_button().textContent).toBe('Rescan Server');
    expect(screen.getByText(/^Last scan: /)).toBeTruthy();
  });

  const NOT_A_SERVER =
    "No FiveM resources detected. Select your server's 'resources' folder directly, or the parent folder that contains it (e.g. C:\\txData\\MyServer\\resources).";
  it.each([
    ['a null answer', () => native.scan_resources.mockResolvedValue(null), false, 'All scripts up to date'],
    ['a failing command: its message, never "up to date"', () => native.scan_resources.mockRejectedValue(NOT_A_SERVER), true, NOT_A_SERVER],
  ])('changes nothing for %s', async (_name, arrange, logged, card) => {
    arrange();
    await mount();
    expect([stat('Scripts'), stat('Updates'), stat('Partners')]).toEqual(['0', '0', '0']);
    expect(screen.getByTestId('no-recent-updates').textContent).toBe(card);
    expect(screen.queryByText(/^Last scan: /)).toBeNull();
    expect(scan_button().textContent).toBe('Rescan Server');
    expect(scan_button().disabled).toBe(false);
    expect(console_error.mock.calls.some((call) => call[0] === '[Scan]')).toBe(logged);
  });

  it('a rescan that fails shows its message in place of the update lines; the next good scan clears it', async () => {
    await mount();
    native.scan_resources.mockRejectedValueOnce(NOT_A_SERVER);
    fireEvent.click(scan_button());
    await settle();
    expect(screen.getByTestId('no-recent-updates').textContent).toBe(NOT_A_SERVER);
    expect(screen.queryAllByTestId('recent-update')).toEqual([]);
    fireEvent.click(scan_button());
    await settle();
    expect(screen.queryByTestId('no-recent-updates')).toBeNull();
    expect(screen.getAllByTestId('recent-update')).toHaveLength(3);
  });

  it('shows the scripts on disk before the catalogue answers, and no figure or text the catalogue decides', async () => {
    let answer: (list: typeof CATALOGUE) => void = () => {};
    service.fetch_web_scripts.mockReturnValue(new Promise((resolve) => { answer = resolve; }));
    await mount();
    expect([stat('Scripts'), stat('Updates'), stat('Partners')]).toEqual(['6', '—', '—']);
    expect(screen.getByTestId('no-recent-updates').textContent).toBe('Checking for updates...');
    expect(screen.queryByText('All scripts up to date')).toBeNull();
    answer(CATALOGUE);
    await settle();
    expect([stat('Scripts'), stat('Updates'), stat('Partners')]).toEqual(['6', '3', '4']);
    expect(screen.getAllByTestId('recent-update')).toHaveLength(3);
  });

  it('an unreachable catalogue leaves the update count unknown, not 0', async () => {
    service.fetch_web_scripts.mockRejectedValue(new TypeError('Failed to fetch'));
    service.fetch_web_manifests.mockRejectedValue(new TypeError('Failed to fetch'));
    await mount();
    expect([stat('Scripts'), stat('Updates'), stat('Partners')]).toEqual(['6', '—', '—']);
    expect(screen.getByTestId('no-recent-updates').textContent).toBe('Updates unknown — the service could not be reached');
  });

  it('keeps the list and counts when a rescan finds no resources', async () => {
    await mount();
    native.scan_resources.mockResolvedValue(scan_of([]));
    fireEvent.click(scan_button());
    await settle();
    expect(native.scan_resources).toHaveBeenCalledTimes(2);
    expect([stat('Scripts'), stat('Partners')]).toEqual(['6', '4']);
  });

  it('disables the button while a scan runs', async () => {
    let finish: (value: typeof ONLY_CURRENT) => void = () => {};
    native.scan_resources.mockReturnValue(new Promise((resolve) => { finish = resolve; }));
    await mount();
    expect(scan_button().textContent).toBe('Scanning...');
    expect(scan_button().disabled).toBe(true);
    finish(ONLY_CURRENT);
    await settle();
    expect(scan_button().textContent).toBe('Rescan Server');
    expect(stat('Scripts')).toBe('1');
  });

  it('lists the conflict files and leads to the Conflicts screen', async () => {
    native.scan_conflicts.mockResolvedValue({
      conflicts: [
        { script_slug: 'gs_garage', rel_path: 'config.lua', original_path: '/a', new_path: '/a.kestravon-new', original_content: '', new_content: '', original_size: 0, new_size: 0, diff_count: 1 },
        { script_slug: 'af_hud', rel_path: 'shared/cfg.lua', original_path: '/b', new_path: '/b.kestravon-new', original_content: '', new_content: '', original_size: 0, new_size: 0, diff_count: 1 },
      ],
      total: 2,
    });
    const { navigate } = await mount();
    expect(native.scan_conflicts).toHaveBeenCalledWith('/srv');
    expect(stat('Conflicts')).toBe('2');
    expect(screen.getAllByTestId('pending-conflict').map((line) => line.textContent)).toEqual([
      'gs_garage/config.lua — config conflict',
      'af_hud/shared/cfg.lua — config conflict',
    ]);
    fireEvent.click(screen.getByText('Review Conflicts'));
    expect(navigate).toHaveBeenCalledWith('conflicts');
  });

  it.each([
    ['the catalogue request', () => service.fetch_web_scripts.mockRejectedValueOnce(new TypeError('Load failed'))],
    ['the manifest request', () => service.fetch_web_manifests.mockRejectedValueOnce(new TypeError('Load failed'))],
  ])('says the service could not be reached while %s fails, and a retry that reaches it clears that', async (_name, arrange) => {
    service.fetch_web_manifests.mockResolvedValue([]);
    native.scan_resources.mockResolvedValue(ONLY_CURRENT);
    arrange();
    await mount();
    expect(screen.getByTestId('service-notice').textContent).toContain('(Load failed)');
    expect(screen.getByTestId('no-recent-updates').textContent).toBe('Updates unknown — the service could not be reached');
    expect(document.body.textContent).not.toContain('up to date');
    fireEvent.click(screen.getByText('Try Again'));
    await settle();
    expect(native.scan_resources).toHaveBeenCalledTimes(2);
    expect(screen.queryByTestId('service-notice')).toBeNull();
    expect(screen.getByTestId('no-recent-updates').textContent).toBe('All scripts up to date');
  });

  it('counts no conflicts when their scan fails', async () => {
    native.scan_conflicts.mockRejectedValue('Resources folder not found');
    await mount();
    expect(stat('Conflicts')).toBe('0');
    expect(screen.getByText('No conflicts')).toBeTruthy();
    expect(console_error).toHaveBeenCalledWith('[Conflicts]', 'Resources folder not found');
  });
});

describe('choosing the server folder', () => {
  beforeEach(() => {
    native.get_config.mockResolvedValue({ server_path: null, backup_path: null, auto_backup: true, max_backups: 10 });
  });

  it('offers "Select Server" without a folder, and a cancelled picker does nothing', async () => {
    await mount();
    expect(screen.getByText('Your server script ecosystem at a glance')).toBeTruthy();
    expect(scan_button().textContent).toBe('Select Server');
    pick.mockResolvedValue(null);
    fireEvent.click(scan_button());
    await settle();
    expect(native.validate_server_directory).not.toHaveBeenCalled();
    expect(native.scan_resources).not.toHaveBeenCalled();
  });

  it('shows a failed validation in an alert and keeps nothing', async () => {
    await mount();
    pick.mockResolvedValue('/home/me/empty');
    native.validate_server_directory.mockRejectedValue('No resources folder found in /home/me/empty');
    fireEvent.click(scan_button());
    await settle();
    expect(alert).toHaveBeenCalledWith('No resources folder found in /home/me/empty');
    expect(native.save_config).not.toHaveBeenCalled();
    expect(native.scan_resources).not.toHaveBeenCalled();
    expect(screen.queryByText('/home/me/empty')).toBeNull();
    expect(scan_button().textContent).toBe('Select Server');
  });

  it('shows a failed save in an alert: the folder stays shown but is not scanned', async () => {
    await mount();
    pick.mockResolvedValue('/srv/fivem');
    native.save_config.mockRejectedValue('Failed to write settings: Permission denied');
    fireEvent.click(scan_button());
    await settle();
    expect(alert).toHaveBeenCalledWith('Failed to write settings: Permission denied');
    expect(screen.getByText('/srv/fivem')).toBeTruthy();
    expect(native.scan_resources).not.toHaveBeenCalled();
    expect(scan_button().textContent).toBe('Rescan Server');
  });

  it('saves the folder with the other settings reset, then scans it', async () => {
    await mount();
    pick.mockResolvedValue('/srv/fivem');
    fireEvent.click(scan_button());
    await settle();
    expect(native.validate_server_directory).toHaveBeenCalledWith('/srv/fivem');
    expect(native.save_config).toHaveBeenCalledWith({
      server_path: '/srv/fivem', auto_backup: true, max_backups: 10, backup_path: null,
    });
    expect(native.scan_resources).toHaveBeenCalledWith('/srv/fivem');
    expect(alert).not.toHaveBeenCalled();
    expect(stat('Scripts')).toBe('6');
  });
});

describe('news', () => {
  const today = new Date().toISOString();
  const posts: NewsItem[] = [
    { id: 1, category: 'bugfix', title: '<img src=x onerror=alert(1)>Fixed', summary: 'A fix', content: '## Fixes\n- One\n\nThanks', version: '1.0.1', created_at: today },
    { id: 2, category: 'weird', title: 'Other', image_url: 'https://news.invalid/broken.png', created_at: today },
    { id: 3, summary: 'No title at all' },
  ];

  it('shows "Loading news..." first, then the cards, text never as markup', async () => {
    let answer: (list: NewsItem[]) => void = () => {};
    service.fetch_news.mockReturnValue(new Promise((resolve) => { answer = resolve; }));
    await mount();
    expect(screen.getByText('Loading news...')).toBeTruthy();
    answer(posts);
    await settle();
    const cards = screen.getAllByTestId('news-card');
    expect(cards).toHaveLength(3);
    expect(cards[0]!.textContent).toContain('<img src=x onerror=alert(1)>Fixed');
    expect(cards[0]!.querySelector('img')).toBeNull();
    expect(cards[0]!.textContent).toContain('🐛 Bug Fix');
    expect(cards[0]!.textContent).toContain('Today');
    expect(cards[0]!.textContent).toContain('v1.0.1');
    expect(cards[1]!.textContent).toContain('📢 Announcement');
  });

  it('collapses a picture that fails to load to the category bar', async () => {
    service.fetch_news.mockResolvedValue(posts);
    await mount();
    const card = screen.getAllByTestId('news-card')[1]!;
    fireEvent.error(card.querySelector('img')!);
    await settle();
    expect(card.querySelector('img')).toBeNull();
    expect(card.querySelector('[data-testid=news-bar]')).toBeTruthy();
  });

  it('reads "No news yet" when the first request fails, and keeps the news when a later one fails', async () => {
    service.fetch_news.mockRejectedValue(new Error('offline'));
    await mount();
    expect(screen.getByText('No news yet')).toBeTruthy();
    service.fetch_news.mockResolvedValue(posts);
    await settle(NEWS_PERIOD_MS);
    expect(screen.getAllByTestId('news-card')).toHaveLength(3);
    service.fetch_news.mockRejectedValue(new Error('offline'));
    await settle(NEWS_PERIOD_MS);
    expect(screen.getAllByTestId('news-card')).toHaveLength(3);
  });

  it('fetches every minute while shown and stops when the Dashboard goes', async () => {
    const { unmount } = await mount();
    expect(service.fetch_news).toHaveBeenCalledTimes(1);
    await settle(NEWS_PERIOD_MS);
    expect(service.fetch_news).toHaveBeenCalledTimes(2);
    unmount();
    await settle(3 * NEWS_PERIOD_MS);
    expect(service.fetch_news).toHaveBeenCalledTimes(2);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('opens a post in place of the Dashboard and goes back', async () => {
    service.fetch_news.mockResolvedValue(posts);
    await mount();
    fireEvent.click(screen.getAllByTestId('news-card')[0]!);
    await settle();
    const detail = screen.getByTestId('news-detail');
    expect(document.querySelector('#tut-stats')).toBeNull();
    expect(detail.textContent).toContain('Posted Today');
    expect(detail.querySelector('h2')?.textContent).toBe('<img src=x onerror=alert(1)>Fixed');
    expect([...detail.querySelectorAll('[data-testid=news-detail] > div:last-child > div')].map((row) => row.textContent))
      .toEqual(['Fixes', '•One', '', 'Thanks']);
    fireEvent.click(screen.getByText('Back to Dashboard'));
    await settle();
    expect(document.querySelector('#tut-stats')).toBeTruthy();
  });

  it('closes the open post by itself when a refresh drops it', async () => {
    service.fetch_news.mockResolvedValue(posts);
    await mount();
    fireEvent.click(screen.getAllByTestId('news-card')[2]!);
    await settle();
    expect(screen.getByTestId('news-detail').textContent).toContain('No title at all');
    service.fetch_news.mockResolvedValue(posts.slice(0, 2));
    await settle(NEWS_PERIOD_MS);
    expect(screen.queryByTestId('news-detail')).toBeNull();
    expect(screen.getAllByTestId('news-card')).toHaveLength(2);
  });
});
