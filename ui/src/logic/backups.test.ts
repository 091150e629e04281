import { describe, expect, it } from 'vitest';
import {
  BACKUP_FOLDER_RULE,
  USUAL_BACKUP_FOLDER,
  default_backup_folder,
  shortened_path,
  backup_count_text,
  backup_row_details,
  backup_row_time,
  delete_failed_message,
  delete_question,
  listed_backups,
  restore_failed_message,
  rollback_question,
} from './backups';

describe('the note', () => {
  it.each<[number, string]>([
    [0, '0 backups'],
    [1, '1 backup'],
    [2, '2 backups'],
    [500, '500 backups'],
  ])('%i', (n, text) => {
    expect(backup_count_text(n)).toBe(text);
  });
});

describe('listed_backups', () => {
  const one = { id: 'a_1', script_slug: 'a', size_bytes: 3 };
  it.each<[string, Parameters<typeof listed_backups>[0], ReturnType<typeof listed_backups>]>([
    ['a full reply', { backups: [one], total_size: 3 }, { backups: [one] as never, total: 3 }],
    ['no backups key and no total', {}, { backups: [], total: 0 }],
    ['garbage in both keys', { backups: 'x', total_size: '9' }, { backups: [], total: 0 }],
    ['null (outside the window) changes nothing', null, null],
  ])('%s', (_, reply, shown) => {
    expect(listed_backups(reply)).toEqual(shown);
  });
});

describe('row texts', () => {
  it('shows the local date and two-digit hours and minutes', () => {
    const at = '2025-03-07T14:05:11.123456700+01:00';
    const date = new Date(at);
    expect(backup_row_time(at)).toBe(
      `${date.toLocaleDateString()} ${date.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' })}`,
    );
    expect(backup_row_time(at)).toMatch(/\d\d:\d\d/);
  });

  it('shows a time that is no date as it stands', () => {
    expect(backup_row_time('yesterday')).toBe('yesterday');
  });

  it('joins count, size and reason', () => {
    expect(backup_row_details({ file_count: 12, size_bytes: 1536, reason: 'Pre-update: v1.0 → v1.1' })).toBe(
      '12 files · 1.5 KB · Pre-update: v1.0 → v1.1',
    );
  });
});

describe('dialogs and messages', () => {
  it('asks before a rollback, naming the local date and time', () => {
    const at = '2025-03-07T14:05:11+01:00';
    expect(rollback_question({ script_slug: 'nl_radio', created_at: at })).toBe(
      `Rollback nl_radio to backup from ${new Date(at).toLocaleString()}?\n\n` +
        'This will replace ALL current files with the backup version.',
    );
    expect(delete_question('nl_radio_20250307_140509')).toBe('Delete backup nl_radio_20250307_140509? This cannot be undone.');
  });

  it('puts the core message after the failure prefix', () => {
    expect(delete_failed_message('Backup not found: x_1')).toBe('Delete failed: Backup not found: x_1');
    expect(restore_failed_message('Original script directory no longer exists: /srv/r/x')).toBe(
      'Restore failed: Original script directory no longer exists: /srv/r/x',
    );
    expect(restore_failed_message(new Error('bridge gone'))).toBe('Restore failed: bridge gone');
  });
});

describe('the default backup folder', () => {
  const home = '/home/owner';
  it.each([
    ['the shell names none: the usual folder, the rule as tooltip', null, USUAL_BACKUP_FOLDER, BACKUP_FOLDER_RULE],
    ['under the home folder: written with "~"', { default_backup_folder: `${home}/.config/Kestravon/backups`, home_folder: home },
      '~/.config/Kestravon/backups', `${home}/.config/Kestravon/backups`],
    ['a home folder that is only a prefix of a name is not "~"', { default_backup_folder: '/home/owner2/Kestravon/backups', home_folder: home },
      '/home/owner2/Kestravon/backups', '/home/owner2/Kestravon/backups'],
    ['no home folder known', { default_backup_folder: `${home}/.config/Kestravon/backups`, home_folder: '' },
      `${home}/.config/Kestravon/backups`, `${home}/.config/Kestravon/backups`],
    ['too long: its first folder, "…" and its last parts', { default_backup_folder: '/tmp/kestravon-e2e-Zq81xk/appdata/Kestravon/backups', home_folder: home },
      '/tmp/…/appdata/Kestravon/backups', '/tmp/kestravon-e2e-Zq81xk/appdata/Kestravon/backups'],
  ])('%s', (_name, folders, text, tooltip) => {
    expect(default_backup_folder(folders)).toEqual({ text, tooltip });
  });

  it.each([
    ['fits as it is', '/srv/Kestravon/backups', 30, '/srv/Kestravon/backups'],
    ['exactly the limit', '/a/bcdef', 8, '/a/bcdef'],
    ['keeps what fits of the end', '/srv/one/two/three/Kestravon/backups', 30, '/srv/…/three/Kestravon/backups'],
    ['a relative path keeps its first part', 'data/one/two/Kestravon/backups', 24, 'data/…/Kestravon/backups'],
    ['"~" stays first', '~/a-rather-long-folder/Kestravon/backups', 22, '~/…/Kestravon/backups'],
    ['a last part too long keeps its end', '/srv/' + 'x'.repeat(40) + 'backups', 20, '…' + 'x'.repeat(12) + 'backups'],
    ['Windows separators', 'C:\\Users\\owner\\AppData\\Roaming\\Kestravon\\backups', 30, 'C:\\…\\Roaming\\Kestravon\\backups'],
  ])('shortened_path: %s', (_name, path, max, expected) => {
    const shortened = shortened_path(path, max);
    expect(shortened).toBe(expected);
    expect(shortened.length).toBeLessThanOrEqual(max);
  });
});

