import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SERVICE_ENDPOINT, host_of } from '../build_settings';
import { BACKUP_FOLDER_RULE, USUAL_BACKUP_FOLDER } from '../logic/backups';
import * as commands from '../native/commands';
import * as dialogs from '../native/dialogs';
import * as opener from '../native/opener';
import type { AppConfig } from '../native/types';
import * as client from '../service/client';
import { SAVED_BADGE_MS, SettingsScreen } from './SettingsScreen';

vi.mock('../native/commands', () => ({ get_config: vi.fn(), save_config: vi.fn() }));
vi.mock('../native/dialogs', () => ({ pick_server_folder: vi.fn() }));
vi.mock('../native/opener', () => ({ open_url: vi.fn(), open_service_url: vi.fn() }));
vi.mock('../service/client', async (original) => ({
  ...(await original<typeof import('../service/client')>()),
  fetch_agent_version: vi.fn(),
}));

const native = vi.mocked(commands);
const alert = vi.fn((_text?: string) => {});
const confirm = vi.fn((_text?: string) => true);

const CONFIG: AppConfig = { server_path: '/srv/fivem', backup_path: null, auto_backup: true, max_backups: 3 };

beforeEach(() => {
  vi.useFakeTimers();
  window.alert = alert;
  window.confirm = confirm;
  confirm.mockReturnValue(true);
  native.save_config.mockResolvedValue(null);
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.resetAllMocks();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const flush = (ms = 0) => act(async () => {
  await vi.advanceTimersByTimeAsync(ms);
});

async function mount(config: AppConfig | null = CONFIG) {
  native.get_config.mockResolvedValueOnce(config);
  const view = render(<SettingsScreen />);
  expect(screen.getByText('Loading...')).toBeTruthy();
  await flush();
  return view;
}

const boxes = () => screen.getAllByTestId('value-box').map((b) => b.textContent);
const saved_config = (call = 0) => native.save_config.mock.calls[call]![0];
const badge = () => screen.queryByText('Settings saved');

describe('what it shows', () => {
  it.each<[string, AppConfig | null, string[], string, boolean, string]>([
    ['outside the window: the initial values', null, ['Not set', USUAL_BACKUP_FOLDER], '10', false, BACKUP_FOLDER_RULE],
    ['a file with an empty backup folder', { ...CONFIG, backup_path: '' }, ['/srv/fivem', USUAL_BACKUP_FOLDER], '3', false, BACKUP_FOLDER_RULE],
    ['a chosen backup folder', { ...CONFIG, backup_path: '/mnt/bk' }, ['/srv/fivem', '/mnt/bk'], '3', true, '/mnt/bk'],
  ])('%s', async (_, config, values, max, with_default, tooltip) => {
    await mount(config);
    expect(boxes()).toEqual(values);
    expect(screen.getByTestId('max-backups').textContent).toBe(max);
    expect(screen.queryByRole('button', { name: 'Default' }) !== null).toBe(with_default);
    expect(screen.getAllByTestId('value-box')[1]!.title).toBe(tooltip);
  });

  it('shows the default folder the shell names, under "~", with its whole path as the tooltip', async () => {
    const folder = '/home/owner/.config/Kestravon/backups';
    vi.stubGlobal('__KESTRAVON__', { facts: { defaultBackupFolder: folder, homeFolder: '/home/owner' } });
    try {
      await mount(CONFIG);
      expect(boxes()[1]).toBe('~/.config/Kestravon/backups');
      expect(screen.getAllByTestId('value-box')[1]!.title).toBe(folder);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('marks the server folder row for the tour', async () => {
    const { container } = await mount();
    expect(container.querySelector('#tut-serverpath')!.textContent).toContain('Server Resources');
  });
});

describe('saving', () => {
  it('the switch, "+" and "-" save the whole record at once', async () => {
    await mount();
    fireEvent.click(screen.getByRole('switch'));
    expect(screen.getByRole('switch').getAttribute('aria-checked')).toBe('false');
    fireEvent.click(screen.getByLabelText('More backups'));
    fireEvent.click(screen.getByLabelText('Fewer backups'));
    fireEvent.click(screen.getByLabelText('Fewer backups'));
    await flush();
    expect(native.save_config.mock.calls.map(([cfg]) => [cfg.auto_backup, cfg.max_backups])).toEqual([
      [false, 3], [false, 4], [false, 3], [false, 2],
    ]);
    expect(saved_config(3)).toEqual({ ...CONFIG, auto_backup: false, max_backups: 2 });
  });

  it('"-" at 1 does nothing and sends nothing', async () => {
    await mount({ ...CONFIG, max_backups: 1 });
    fireEvent.click(screen.getByLabelText('Fewer backups'));
    await flush();
    expect(native.save_config).not.toHaveBeenCalled();
    expect(screen.getByTestId('max-backups').textContent).toBe('1');
  });

  it('"Settings saved" clears 1,500 ms after the first of two saves', async () => {
    await mount();
    fireEvent.click(screen.getByRole('switch'));
    await flush(1000);
    fireEvent.click(screen.getByRole('switch'));
    await flush();
    expect(badge()).not.toBeNull();
    await flush(SAVED_BADGE_MS - 1000);
    expect(badge()).toBeNull();
  });

  it('a failing save logs under [Settings], shows no badge and keeps the new value', async () => {
    native.save_config.mockRejectedValueOnce('Failed to save config: Read-only file system');
    await mount();
    fireEvent.click(screen.getByLabelText('More backups'));
    await flush();
    expect(console.error).toHaveBeenCalledWith('[Settings]', 'Failed to save config: Read-only file system');
    expect(badge()).toBeNull();
    expect(screen.getByTestId('max-backups').textContent).toBe('4');
  });

  it('"Default" saves a null backup folder and disappears', async () => {
    await mount({ ...CONFIG, backup_path: '/mnt/bk' });
    fireEvent.click(screen.getByRole('button', { name: 'Default' }));
    await flush();
    expect(saved_config()).toEqual({ ...CONFIG, backup_path: null });
    expect(screen.queryByRole('button', { name: 'Default' })).toBeNull();
    expect(boxes()[1]).toBe(USUAL_BACKUP_FOLDER);
  });

  it.each<[string, number, keyof AppConfig]>([
    ['the server folder', 0, 'server_path'],
    ['the backup folder', 1, 'backup_path'],
  ])('"Change" saves %s as chosen; a cancelled picker saves nothing', async (_, button, field) => {
    await mount();
    vi.mocked(dialogs.pick_server_folder).mockResolvedValueOnce(null).mockResolvedValueOnce('/home/me/empty');
    fireEvent.click(screen.getAllByRole('button', { name: 'Change' })[button]!);
    await flush();
    expect(native.save_config).not.toHaveBeenCalled();
    fireEvent.click(screen.getAllByRole('button', { name: 'Change' })[button]!);
    await flush();
    expect(saved_config()).toEqual({ ...CONFIG, [field]: '/home/me/empty' });
  });
});

describe('the update check', () => {
  const fetch_version = vi.mocked(client.fetch_agent_version);
  const failure = `Could not check for updates. Check ${host_of(SERVICE_ENDPOINT)}/downloads`;
  const check = async () => {
    fireEvent.click(screen.getByText('Check for updates'));
    await flush();
  };

  it('the same version: the up-to-date alert', async () => {
    fetch_version.mockResolvedValueOnce({ version: '2.2.3' });
    await mount();
    await check();
    expect(alert).toHaveBeenCalledWith('You are running the latest version (v2.2.3)');
    expect(confirm).not.toHaveBeenCalled();
  });

  // The service's address goes to the opener under the web-only rule, the
  // downloads page the program builds under the opener's own.
  it.each<[string, string, 'open_service_url' | 'open_url', string]>([
    ['a newer version with an address', 'https://dl.example/k.exe', 'open_service_url', 'https://dl.example/k.exe'],
    ['an older version without one', '', 'open_url', `${SERVICE_ENDPOINT}/downloads`],
  ])('%s: offers the download', async (_, download_url, through, opened) => {
    fetch_version.mockResolvedValueOnce({ version: download_url ? '2.3.0' : '2.0.0', download_url });
    await mount();
    await check();
    expect(confirm.mock.calls[0]![0]).toMatch(/^Kestravon v2\.[03]\.0 is available\. Download now\?$/);
    expect(vi.mocked(opener[through]).mock.calls).toEqual([[opened]]);
    expect(vi.mocked(opener[through === 'open_url' ? 'open_service_url' : 'open_url'])).not.toHaveBeenCalled();
    expect(alert).not.toHaveBeenCalled();
  });

  it('a declined offer opens nothing', async () => {
    fetch_version.mockResolvedValueOnce({ version: '2.3.0' });
    confirm.mockReturnValueOnce(false);
    await mount();
    await check();
    expect(opener.open_url).not.toHaveBeenCalled();
  });

  it.each<[string, () => void]>([
    ['the request fails', () => fetch_version.mockRejectedValueOnce(new TypeError('Load failed'))],
    ['the reply names no version', () => fetch_version.mockResolvedValueOnce({})],
    ['the service names a file address, which is refused', () => {
      fetch_version.mockResolvedValueOnce({ version: '3.0.0', download_url: 'file:///x' });
      vi.mocked(opener.open_service_url).mockRejectedValueOnce(new Error('Only http:// and https:// addresses'));
    }],
    ['the opener refuses the downloads page', () => {
      fetch_version.mockResolvedValueOnce({ version: '3.0.0', download_url: '' });
      vi.mocked(opener.open_url).mockRejectedValueOnce('Not allowed');
    }],
  ])('%s: the failure alert', async (_, arrange) => {
    arrange();
    await mount();
    await check();
    expect(alert).toHaveBeenCalledWith(failure);
  });
});
