import { describe, expect, it } from 'vitest';
import {
  catalogue_figure,
  recent_updates_note,
  chosen_server_config,
  conflict_lines,
  dashboard_stats,
  partner_count,
  recent_updates,
  scan_button_label,
} from './dashboard';
import { entry } from './test_entry';

describe('dashboard figures', () => {
  const entries = [
    entry({ name: 'a', st: 'update', dev: 'Nordlys', partner: 'premium' }),
    entry({ name: 'b', st: 'chained', dev: 'Nordlys', partner: 'premium', skip: 3 }),
    entry({ name: 'c', st: 'current', dev: 'Greenline', partner: 'regular' }),
    entry({ name: 'd', st: 'update', dev: 'Amber', partner: 'regular' }),
    entry({ name: 'e', st: 'update', dev: 'Amber', partner: 'regular' }),
    entry({ name: 'qb-core', st: 'framework', dev: 'QBCore', partner: 'framework' }),
    entry({ name: 'mine', st: 'untracked', dev: 'Unknown', partner: 'none' }),
  ];

  it('counts partners by distinct developer among registered scripts only', () => {
    expect(partner_count(entries)).toBe(3);
    expect(partner_count([entry({ partner: 'none', dev: 'Unknown' }), entry({ partner: 'framework', dev: 'ESX' })])).toBe(0);
  });

  it('counts scripts, updates and chained, and conflicts as given', () => {
    expect(dashboard_stats(entries, 3, 2)).toEqual({ scripts: 7, updates: 4, conflicts: 2, partners: 3 });
  });

  it('lists the first three updates in list order', () => {
    expect(recent_updates(entries).map((e) => e.name)).toEqual(['a', 'b', 'd']);
    expect(recent_updates([entry({ st: 'current' })])).toEqual([]);
  });

  it.each([
    [true, true, 'Scanning...'],
    [true, false, 'Scanning...'],
    [false, true, 'Rescan Server'],
    [false, false, 'Select Server'],
  ])('scan button while scanning=%s with a folder=%s reads %s', (scanning, known, text) => {
    expect(scan_button_label(scanning, known)).toBe(text);
  });

  it('resets the other settings when a server folder is chosen', () => {
    expect(chosen_server_config('/srv/fivem')).toEqual({
      server_path: '/srv/fivem', auto_backup: true, max_backups: 10, backup_path: null,
    });
  });

  it('names each conflict file by its script and path, tolerating missing fields', () => {
    expect(conflict_lines([
      { script_slug: 'nl_radio', rel_path: 'config.lua' },
      { script_slug: 'nl_radio', rel_path: 'config.lua' },
      { rel_path: 'shared/cfg.lua' },
      { script_slug: 7 },
    ]).map((l) => l.file)).toEqual(['nl_radio/config.lua', 'nl_radio/config.lua', 'shared/cfg.lua', '']);
    expect(new Set(conflict_lines([{ script_slug: 'a' }, { script_slug: 'a' }]).map((l) => l.key)).size).toBe(2);
  });
});

describe('what the catalogue decides, while it is unknown', () => {
  const notice = { title: 'Could not reach the Kestravon service', body: 'b' };
  const answered = { awaiting_service: false, catalogue_failed: false };
  const awaiting = { awaiting_service: true, catalogue_failed: false };
  const failed = { awaiting_service: false, catalogue_failed: true };
  const no_folder = "No FiveM resources detected. Select your server's 'resources' folder directly";

  it.each([
    ['answered', answered, 0, 0],
    ['answered, with updates', answered, 3, 3],
    ['awaited', awaiting, 0, '—'],
    ['failed', failed, 0, '—'],
    ['failed, with a count from the scan alone', failed, 2, '—'],
  ])('the figure when the catalogue is %s', (_, state, value, shown) => {
    expect(catalogue_figure(value, state)).toBe(shown);
  });

  it.each<[string, number, Parameters<typeof recent_updates_note>[1], string | null]>([
    ['answered with updates: the lines', 2, { ...answered, scan_error: null, notice: null }, null],
    ['answered without updates', 0, { ...answered, scan_error: null, notice: null }, 'All scripts up to date'],
    ['awaited', 0, { ...awaiting, scan_error: null, notice: null }, 'Checking for updates...'],
    ['failed', 0, { ...failed, scan_error: null, notice }, 'Updates unknown — the service could not be reached'],
    ['the scan failed: its message', 0, { ...answered, scan_error: no_folder, notice: null }, no_folder],
    ['the scan failed with lines of an earlier scan shown', 3, { ...answered, scan_error: no_folder, notice }, no_folder],
  ])('the Recent Updates card: %s', (_, listed, state, note) => {
    expect(recent_updates_note(listed, state)).toBe(note);
  });
});
