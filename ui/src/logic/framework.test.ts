import { describe, expect, it } from 'vitest';
import { FrameworkTable, detect_framework } from './framework';

describe('FrameworkTable', () => {
  it('has 97 rows split across the six frameworks', () => {
    expect(FrameworkTable.size).toBe(97);
    const per_framework: Record<string, number> = {};
    for (const fw of FrameworkTable.values()) per_framework[fw] = (per_framework[fw] ?? 0) + 1;
    expect(per_framework).toEqual({ ESX: 35, QBCore: 28, Qbox: 6, Overextended: 7, CFX: 11, Infrastructure: 10 });
  });
});

describe('detect_framework', () => {
  it.each([
    ['es_extended', 'ESX'],
    ['esx_kashacter', 'ESX'],
    ['qb-doorlock', 'QBCore'],
    ['qbx_medical', 'Qbox'],
    ['ox_appearance', 'Overextended'],
    ['monitor', 'CFX'],
    ['fivem-map-hipster', 'CFX'],
    ['oxmysql', 'Infrastructure'],
    ['Renewed-Lib', 'Infrastructure'],
    // exact names are case-sensitive: only the prefix rules lower-case
    ['renewed-lib', null],
    ['Chat', null],
    ['OXMYSQL', null],
    ['MONITOR', null],
    // prefix rules on the lower-cased name, in order
    ['es_custom', 'ESX'],
    ['ESX_Garage', 'ESX'],
    ['QB-Custom', 'QBCore'],
    ['qbx-thing', 'Qbox'],
    ['QBX_Thing', 'Qbox'],
    ['Ox_Custom', 'Overextended'],
    // near misses
    ['esx', null],
    ['qb_core', null],
    ['qbcore', null],
    ['ox-lib', null],
    ['my_ox_lib', null],
    ['', null],
  ])('%s → %s', (name, framework) => {
    expect(detect_framework(name)).toBe(framework);
  });
});
