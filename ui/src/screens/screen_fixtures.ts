// A small server, catalogue and manifest list for the screen tests: one entry
// of every status, a name that differs from its slug, and a name holding markup.
import type { ScanResult, ScriptInfo } from '../native/types';
import type { WebManifest, WebScript } from '../service/types';

const info = (slug: string, version: string, file_count = 3): ScriptInfo => ({
  name: slug, slug, version, path: `/srv/resources/${slug}`, has_fxmanifest: true, has_config: false,
  has_sql: false, file_count, protected_files: [], config_files: [], sql_files: [],
});

export const scan_of = (scripts: ScriptInfo[]): ScanResult => ({
  server_path: '/srv', resources_path: '/srv/resources', scripts, total_resources: scripts.length, scan_time_ms: 1,
});

export const SERVER = scan_of([
  info('nl_phone', '3.1.0', 4),
  info('af_banking', '2.0.0', 5),
  info('rs_heist', '1.0'),
  info('af_hud', '5.1.0'),
  info('qb-core', '1.0'),
  info('my_thing', '0.1', 2),
]);

export const ONLY_CURRENT = scan_of([info('nl_phone', '3.1.0', 4)]);

export const CATALOGUE: WebScript[] = [
  { id: 1, slug: 'nl_phone', name: 'Nordlys Phone', latest_version: '3.1.0', partner_name: 'Nordlys', partner_tier: 'premium' },
  { id: 2, slug: 'af_banking', name: 'Amberforge Banking', latest_version: '2.1.0', partner_name: 'Amberforge', bundle_name: 'Money Pack', bundle_id: 9 },
  { id: 3, slug: 'rs_heist', name: 'Redshift Heists', latest_version: '1.3', partner_name: 'Redshift', partner_tier: 'premium' },
  { id: 4, slug: 'af_hud', name: '<b>HUD</b>', latest_version: '5.2.0' },
];

export const MANIFESTS: WebManifest[] = [
  { script_slug: 'af_banking', version: '1.9', created_at: '2026-11-01T09:00:00Z', changelog: 'Old notes', sql_required: false },
  { script_slug: 'af_banking', version: '2.1.0', created_at: '2026-12-12T09:00:00Z', changelog: 'Loans\nATM screen', sql_required: true },
  { script_slug: 'rs_heist', version: '1.1', created_at: '2026-05-01T12:00:00Z' },
  { script_slug: 'rs_heist', version: '1.2', created_at: '2026-07-01T12:00:00Z' },
  { script_slug: 'rs_heist', version: '1.3', created_at: '2026-10-11T12:00:00Z', changelog: 'Police alerts' },
  { script_slug: 'af_hud', version: '5.2.0', created_at: '2026-12-01T12:00:00Z' },
];
