import { describe, expect, it } from 'vitest';
import {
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
