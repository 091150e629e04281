// Turns parsed reply bodies into the page's records, keeping only the keys it
// reads and only values of the expected type.
import type { AgentVersionInfo, NewsItem, PartnerRecord, RecordId, WebManifest, WebScript } from './types';

type Json = Record<string, unknown>;

const is_object = (value: unknown): value is Json =>
  value !== null && typeof value === 'object' && !Array.isArray(value);

function text(from: Json, key: string): string | undefined {
  const value = from[key];
  return typeof value === 'string' ? value : undefined;
}

function id(from: Json, key: string): RecordId | undefined {
  const value = from[key];
  return typeof value === 'string' || (typeof value === 'number' && Number.isFinite(value)) ? value : undefined;
}

function flag(from: Json, key: string): boolean | undefined {
  const value = from[key];
  return typeof value === 'boolean' ? value : undefined;
}

function texts(from: Json, key: string): string[] | undefined {
  const value = from[key];
  return Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string') : undefined;
}

/** Drops the keys whose value is absent, so that `'key' in record` means present. */
function compact<T extends object>(record: T): T {
  for (const key of Object.keys(record) as (keyof T)[]) {
    if (record[key] === undefined) delete record[key];
  }
  return record;
}

/** The list under `key` of an envelope object; anything else is an empty list. */
export function envelope_list(body: unknown, key: string): Json[] {
  if (!is_object(body)) return [];
  const list = body[key];
  return Array.isArray(list) ? list.filter(is_object) : [];
}

export const read_web_script = (o: Json): WebScript =>
  compact({
    id: id(o, 'id'),
    slug: text(o, 'slug'),
    name: text(o, 'name'),
    bundle_id: id(o, 'bundle_id'),
    bundle_name: text(o, 'bundle_name'),
    latest_version: text(o, 'latest_version'),
    partner_name: text(o, 'partner_name'),
    partner_tier: text(o, 'partner_tier'),
  });

export const read_web_manifest = (o: Json): WebManifest =>
  compact({
    script_slug: text(o, 'script_slug'),
    slug: text(o, 'slug'),
    version: text(o, 'version'),
    created_at: text(o, 'created_at'),
    changelog: text(o, 'changelog'),
    sql_required: flag(o, 'sql_required'),
    changed_files: texts(o, 'changed_files'),
    bundle_id: id(o, 'bundle_id'),
    bundle_name: text(o, 'bundle_name'),
  });

export const read_partner = (o: Json): PartnerRecord =>
  compact({
    name: text(o, 'name'),
    tier: text(o, 'tier'),
    logo_url: text(o, 'logo_url'),
    discord_invite: text(o, 'discord_invite'),
  });

export const read_news_item = (o: Json): NewsItem =>
  compact({
    id: id(o, 'id'),
    category: text(o, 'category'),
    title: text(o, 'title'),
    summary: text(o, 'summary'),
    content: text(o, 'content'),
    image_url: text(o, 'image_url'),
    version: text(o, 'version'),
    created_at: text(o, 'created_at'),
  });

/** A reply that is not an object reads as a release without any key. */
export const read_agent_version = (body: unknown): AgentVersionInfo =>
  is_object(body)
    ? compact({ version: text(body, 'version'), changelog: text(body, 'changelog'), download_url: text(body, 'download_url') })
    : {};

export { is_object };
