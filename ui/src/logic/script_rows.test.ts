import { describe, expect, it } from 'vitest';
import {
  byline,
  partner_badge,
  portal_button_variant,
  row_target,
  status_badge,
  tab_entries,
  tab_text,
  visible_tabs,
} from './script_rows';
import { entry } from './test_entry';
import type { ScriptEntry } from './types';

describe('script tabs', () => {
  const entries = [
    entry({ name: 'a', st: 'update' }),
    entry({ name: 'b', st: 'current' }),
    entry({ name: 'c', st: 'update' }),
    entry({ name: 'd', st: 'untracked', partner: 'none' }),
  ];

  it('shows All always and the other tabs only while they hold entries, in table order', () => {
    expect(visible_tabs(entries).map(tab_text)).toEqual(['All (4)', 'Updates (2)', 'Current (1)', 'Untracked (1)']);
    expect(visible_tabs([]).map(tab_text)).toEqual(['All (0)']);
  });

  it('lists a tab\'s entries in entry order, and none for a tab hidden while active', () => {
    expect(tab_entries(entries, 'update').map((e) => e.name)).toEqual(['a', 'c']);
    expect(tab_entries(entries, 'all').map((e) => e.name)).toEqual(['a', 'b', 'c', 'd']);
    const after_rescan = [entry({ st: 'current' })];
    expect(visible_tabs(after_rescan).some((t) => t.id === 'update')).toBe(false);
    expect(tab_entries(after_rescan, 'update')).toEqual([]);
  });
});

describe('script rows', () => {
  it.each<[string, Partial<ScriptEntry>, [string, string, boolean], [string, string] | null, string | null, string | null]>([
    ['premium update', { st: 'update', partner: 'premium' }, ['Premium', 'pr', true], ['Update', 'ac'], 'diff', 'ac'],
    ['regular current', { st: 'current' }, ['Regular', 't3', false], ['Up to date', 'ok'], 'diff', null],
    ['chained', { st: 'chained', skip: 3 }, ['Regular', 't3', false], ['3 behind', 'or'], 'chained', 'wn'],
    ['framework', { st: 'framework', partner: 'framework', framework: 'QBCore' }, ['QBCore', 'bl', false], null, null, null],
    ['untracked', { st: 'untracked', partner: 'none' }, ['Local', 't3', false], null, null, null],
  ])('%s', (_name, over, partner, status, target, variant) => {
    const e = entry(over);
    const p = partner_badge(e);
    expect([p.text, p.colour, p.filled]).toEqual(partner);
    const s = status_badge(e);
    expect(s && [s.text, s.colour]).toEqual(status);
    expect(row_target(e.st)).toBe(target);
    expect(portal_button_variant(e.st)).toBe(variant);
  });

  it('names the developer and the bundle', () => {
    expect(byline(entry({ dev: 'Unknown' }))).toBe('by Unknown');
    expect(byline(entry({ dev: 'Greenline', bundle_name: 'Garage Pack' }))).toBe('by Greenline · Bundle: Garage Pack');
  });
});
