import { describe, expect, it } from 'vitest';
import {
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
