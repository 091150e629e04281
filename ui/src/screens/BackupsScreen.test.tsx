import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as commands from '../native/commands';
import type { BackupInfo } from '../native/types';
import { BackupsScreen } from './BackupsScreen';

vi.mock('../native/commands', () => ({
  list_backups: vi.fn(),
  restore_backup: vi.fn(),
  delete_backup: vi.fn(),
}));

const mocked = vi.mocked(commands);

function backup(id: string, over: Partial<BackupInfo> = {}): BackupInfo {
  return {
    id, script_slug: id.split('_20')[0]!, script_path: `/srv/resources/${id}`, backup_path: `/b/${id}`,
    created_at: '2025-03-07T14:05:11.123456700+01:00', file_count: 12, size_bytes: 1536, reason: 'Pre-update: v1.0 → v1.1',
    ...over,
  };
}

const RADIO = backup('nl_radio_20250307_140509');
const HEIST = backup('rs_heist_20250306_090000', { size_bytes: 2048 });

const confirm = vi.fn((_question?: string) => true);
beforeEach(() => {
  confirm.mockReset().mockReturnValue(true);
  window.confirm = confirm;
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.resetAllMocks();
  vi.restoreAllMocks();
});

async function mount(...lists: (BackupInfo[] | null)[]) {
  for (const list of lists) {
    mocked.list_backups.mockResolvedValueOnce(
      list === null ? null : { backups: list, total_size: list.reduce((n, b) => n + b.size_bytes, 0) },
    );
  }
  const view = render(<BackupsScreen />);
  expect(screen.getByText('Loading backups...')).toBeTruthy();
  await screen.findByRole('heading', { name: 'Backups' });
  return view;
}

const note = () => screen.getByText('Backups:').parentElement!.textContent;
const rows = () => screen.queryAllByTestId('backup-row');
const message = () => (screen.queryByRole('status') ?? screen.queryByRole('alert'))?.textContent;

describe('the list', () => {
  it('outside the window: no backups, 0 B, and no storage line', async () => {
    await mount(null);
    expect(mocked.list_backups).toHaveBeenCalledWith(null);
    expect(note()).toMatch(/Total: 0 B across 0 backups\.$/);
    expect(screen.getByText('No Backups Yet')).toBeTruthy();
    expect(screen.queryByText('Backups stored in:', { exact: false })).toBeNull();
  });

  it('one backup: the singular, its row and where backups are stored', async () => {
    await mount([RADIO]);
    expect(note()).toMatch(/Total: 1\.5 KB across 1 backup\.$/);
    expect(rows()).toHaveLength(1);
    expect(rows()[0]!.textContent).toContain('nl_radio_20250307_140509');
    expect(rows()[0]!.textContent).toContain('12 files · 1.5 KB · Pre-update: v1.0 → v1.1');
    expect(screen.getByText('Backups stored in:', { exact: false }).textContent).toMatch(/Kestravon\/backups/);
  });

  it.each([
    ['outside the window: the usual folder, the rule as tooltip', undefined, '~/.config/Kestravon/backups', /^Kestravon\/backups under \$APPDATA/],
    ['the folder the shell names, whole, "~" for the home folder', { defaultBackupFolder: '/home/owner/a/rather/deep/settings/folder/Kestravon/backups', homeFolder: '/home/owner' },
      '~/a/rather/deep/settings/folder/Kestravon/backups', /^\/home\/owner\/a\/rather\/deep\/settings\/folder\/Kestravon\/backups$/],
  ])('names where backups are stored: %s', async (_name, facts, text, tooltip) => {
    if (facts) vi.stubGlobal('__KESTRAVON__', { facts });
    try {
      await mount([RADIO]);
      const code = screen.getByText('Backups stored in:', { exact: false }).querySelector('code')!;
      expect(code.textContent).toBe(text);
      expect(code.title).toMatch(tooltip);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('a failing list logs under [Backups] and stays empty', async () => {
    mocked.list_backups.mockRejectedValueOnce('boom');
    render(<BackupsScreen />);
    await screen.findByText('No Backups Yet');
    expect(console.error).toHaveBeenCalledWith('[Backups]', 'boom');
  });
});

describe('rollback', () => {
  it('cancelled: nothing runs', async () => {
    await mount([RADIO]);
    confirm.mockReturnValueOnce(false);
    fireEvent.click(screen.getByRole('button', { name: 'Rollback' }));
    expect(confirm.mock.calls[0]![0]).toMatch(
      /^Rollback nl_radio to backup from .+\?\n\nThis will replace ALL current files with the backup version\.$/,
    );
    expect(mocked.restore_backup).not.toHaveBeenCalled();
  });

  it('accepted: "Restoring..." while it runs, then the message; the list is not reloaded', async () => {
    let finish: () => void = () => {};
    mocked.restore_backup.mockImplementationOnce(() => new Promise((resolve) => { finish = () => resolve(RADIO); }));
    await mount([RADIO, HEIST]);
    fireEvent.click(screen.getAllByRole('button', { name: 'Rollback' })[0]!);
    const busy = screen.getByRole<HTMLButtonElement>('button', { name: 'Restoring...' });
    expect(busy.disabled).toBe(true);
    expect(screen.getByRole<HTMLButtonElement>('button', { name: 'Rollback' }).disabled).toBe(false);
    expect(mocked.restore_backup).toHaveBeenCalledWith('nl_radio_20250307_140509');
    await act(async () => finish());
    expect(message()).toContain('Restored nl_radio from backup nl_radio_20250307_140509');
    expect(mocked.list_backups).toHaveBeenCalledTimes(1);
  });

  it('a refused restore shows the core message and no success', async () => {
    mocked.restore_backup.mockRejectedValueOnce('Original script directory no longer exists: /srv/resources/nl_radio');
    await mount([RADIO]);
    fireEvent.click(screen.getByRole('button', { name: 'Rollback' }));
    await screen.findByRole('alert');
    expect(message()).toContain('Restore failed: Original script directory no longer exists: /srv/resources/nl_radio');
    expect(screen.queryByRole('status')).toBeNull();
  });
});

describe('deletion', () => {
  it('cancelled: nothing runs', async () => {
    await mount([RADIO]);
    confirm.mockReturnValueOnce(false);
    fireEvent.click(screen.getByTitle('Delete backup'));
    expect(confirm).toHaveBeenCalledWith('Delete backup nl_radio_20250307_140509? This cannot be undone.');
    expect(mocked.delete_backup).not.toHaveBeenCalled();
  });

  it('a backup already gone: the failure, and the row stays', async () => {
    mocked.delete_backup.mockRejectedValueOnce('Backup not found: nl_radio_20250307_140509');
    await mount([RADIO]);
    fireEvent.click(screen.getByTitle('Delete backup'));
    await screen.findByRole('alert');
    expect(message()).toContain('Delete failed: Backup not found: nl_radio_20250307_140509');
    expect(rows()).toHaveLength(1);
    expect(mocked.list_backups).toHaveBeenCalledTimes(1);
  });

  it('success reloads the list; the message stays above the new list', async () => {
    mocked.delete_backup.mockResolvedValueOnce(null);
    await mount([RADIO, HEIST], [HEIST]);
    fireEvent.click(screen.getAllByTitle('Delete backup')[0]!);
    await screen.findByRole('status');
    expect(message()).toContain('Deleted backup nl_radio_20250307_140509');
    expect(rows()).toHaveLength(1);
    expect(rows()[0]!.textContent).toContain('rs_heist');
    expect(note()).toMatch(/Total: 2\.0 KB across 1 backup\./);
    fireEvent.click(screen.getByLabelText('Close message'));
    expect(message()).toBeUndefined();
  });
});

it('renders texts from the store as text, never as markup', async () => {
  const { container } = await mount([backup('x_20250101_000000', { reason: '<img src=x id=evil>', script_slug: '<b>s</b>' })]);
  expect(container.querySelector('#evil')).toBeNull();
  expect(rows()[0]!.textContent).toContain('<img src=x id=evil>');
});
