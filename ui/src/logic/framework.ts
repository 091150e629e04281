// Recognises the stock resources of the game platform and of the common open
// frameworks, so they are not listed as untracked.
import type { FrameworkName } from './types';

const ROWS: ReadonlyArray<readonly [FrameworkName, readonly string[]]> = [
  ['ESX', [
    'es_extended', 'esx_core', 'esx_multicharacter', 'esx_identity', 'esx_society', 'esx_vehicleshop',
    'esx_ambulancejob', 'esx_policejob', 'esx_mechanicjob', 'esx_realestateagentjob', 'esx_taxijob',
    'esx_dmvschool', 'esx_license', 'esx_status', 'esx_basicneeds', 'esx_drugs', 'esx_property',
    'esx_datastore', 'esx_addonaccount', 'esx_addoninventory', 'esx_billing', 'esx_bankui', 'esx_accessories',
    'esx_clotheshop', 'esx_skin', 'esx_barbershop', 'esx_optionalneeds', 'esx_textui', 'esx_progressbar',
    'esx_menu_default', 'esx_menu_dialog', 'esx_menu_list', 'esx_context', 'esx_phone', 'esx_kashacter',
  ]],
  ['QBCore', [
    'qb-core', 'qb-target', 'qb-menu', 'qb-input', 'qb-inventory', 'qb-clothing', 'qb-multicharacter',
    'qb-spawn', 'qb-apartments', 'qb-garages', 'qb-vehicleshop', 'qb-shops', 'qb-smallresources',
    'qb-radialmenu', 'qb-phone', 'qb-banking', 'qb-policejob', 'qb-ambulancejob', 'qb-mechanicjob',
    'qb-houses', 'qb-hud', 'qb-adminmenu', 'qb-weathersync', 'qb-loading', 'qb-management', 'qb-cityhall',
    'qb-traphouse', 'qb-doorlock',
  ]],
  ['Qbox', ['qbx_core', 'qbx_management', 'qbx_garages', 'qbx_vehicles', 'qbx_smallresources', 'qbx_medical']],
  ['Overextended', ['ox_lib', 'ox_target', 'ox_inventory', 'ox_core', 'ox_doorlock', 'ox_fuel', 'ox_appearance']],
  ['CFX', [
    'monitor', 'screenshot_basic', 'sessionmanager', 'spawnmanager', 'chat', 'hardcap', 'mapmanager',
    'basic_gamemode', 'fivem', 'fivem-map-skater', 'fivem-map-hipster',
  ]],
  ['Infrastructure', [
    'mysql_async', 'oxmysql', 'ghmattimysql', 'cron', 'interact_sound', 'pma-voice', 'mumble-voip',
    'tokovoip_script', 'dp-lib', 'Renewed-Lib',
  ]],
];

/** Exact, case-sensitive resource name → framework. */
export const FrameworkTable: ReadonlyMap<string, FrameworkName> = new Map(
  ROWS.flatMap(([framework, names]) => names.map((name) => [name, framework] as const)),
);

/** Lower-cased name prefixes, tested in order after the table. */
const PREFIXES: ReadonlyArray<readonly [string, FrameworkName]> = [
  ['es_', 'ESX'],
  ['esx_', 'ESX'],
  ['qb-', 'QBCore'],
  ['qbx_', 'Qbox'],
  ['qbx-', 'Qbox'],
  ['ox_', 'Overextended'],
];

/** The framework a resource name belongs to, or null. */
export function detect_framework(name: string): FrameworkName | null {
  const exact = FrameworkTable.get(name);
  if (exact) return exact;
  const lower = name.toLowerCase();
  for (const [prefix, framework] of PREFIXES) {
    if (lower.startsWith(prefix)) return framework;
  }
  return null;
}
