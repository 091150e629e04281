// Every request the page makes to the web service: plain GETs read as JSON,
// with the failure result each caller relies on.
import { SERVICE_ENDPOINT, SERVICE_TIME_LIMIT_MS } from '../build_settings';
import {
  envelope_list,
  is_object,
  read_agent_version,
  read_news_item,
  read_partner,
  read_web_manifest,
  read_web_script,
} from './read_records';
import type {
  AgentVersionInfo,
  ArchiveNames,
  NewsItem,
  PartnerRecord,
  RecordId,
  ServiceHealth,
  WebManifest,
  WebScript,
} from './types';

export const API_BASE = `${SERVICE_ENDPOINT}/api`;

/** What a request that waited past the time limit fails with, in place of the browser's own text. */
export const no_answer_text = (limit_ms: number = SERVICE_TIME_LIMIT_MS): string =>
  `no answer within ${Number((limit_ms / 1000).toFixed(1))} s`;

/** A reply whose status has arrived; its body is read under the time limit too. */
interface Reply {
  ok: boolean;
  json(): Promise<unknown>;
}

/**
 * A plain GET: no headers, no body, no credentials, no cache. A reply that
 * has not begun within the time limit, or whose body has not arrived within
 * another, is given up and fails as a network failure does (a TypeError), so
 * that a service that accepts connections and never answers holds no caller.
 */
async function get(address: string): Promise<Reply> {
  const controller = new AbortController();
  let timed_out = false;
  const arm = () =>
    setTimeout(() => {
      timed_out = true;
      controller.abort();
    }, SERVICE_TIME_LIMIT_MS);
  const failed = (failure: unknown) => (timed_out ? new TypeError(no_answer_text()) : failure);
  let timer = arm();
  let reply: Response;
  try {
    reply = await fetch(address, { method: 'GET', credentials: 'omit', cache: 'no-store', signal: controller.signal });
  } catch (failure) {
    throw failed(failure);
  } finally {
    clearTimeout(timer);
  }
  return {
    ok: reply.ok,
    async json() {
      timer = arm();
      try {
        return (await reply.json()) as unknown;
      } catch (failure) {
        throw failed(failure);
      } finally {
        clearTimeout(timer);
      }
    },
  };
}

async function get_list(path: string, key: string, failure: string): Promise<Record<string, unknown>[]> {
  const reply = await get(API_BASE + path);
  if (!reply.ok) throw new Error(failure);
  return envelope_list(await reply.json(), key);
}

/** Never fails: a failed request, a non-success status or a non-JSON body is offline. */
export async function check_service_health(): Promise<ServiceHealth> {
  try {
    const reply = await get(`${API_BASE}/health`);
    if (!reply.ok) return { online: false };
    const body: unknown = await reply.json();
    const health: ServiceHealth = { online: true, ...(is_object(body) ? body : {}) };
    health.online = health.online === true;
    return health;
  } catch {
    return { online: false };
  }
}

/** The catalogue. Fails with "Failed to fetch scripts" on a non-success status. */
export async function fetch_web_scripts(): Promise<WebScript[]> {
  return (await get_list('/scripts', 'scripts', 'Failed to fetch scripts')).map(read_web_script);
}

/** Every published update. Fails with "Failed to fetch manifests" on a non-success status. */
export async function fetch_web_manifests(): Promise<WebManifest[]> {
  return (await get_list('/manifests', 'manifests', 'Failed to fetch manifests')).map(read_web_manifest);
}

/** The partners. Fails with "Failed to fetch partners" on a non-success status. */
export async function fetch_partners(): Promise<PartnerRecord[]> {
  return (await get_list('/partners', 'partners', 'Failed to fetch partners')).map(read_partner);
}

/** The latest news; the status is not looked at. Fails on a network error or a non-JSON body. */
export async function fetch_news(): Promise<NewsItem[]> {
  const reply = await get(`${API_BASE}/news?limit=6`);
  return envelope_list(await reply.json(), 'news').map(read_news_item);
}

/** The names and root folder of an archive, as the registration check sends them. */
export function archive_query(archive: ArchiveNames): { names: string[]; root: string } {
  const folders = Array.isArray(archive.resource_folders) ? archive.resource_folders : [];
  const names = folders.length > 0 ? folders : archive.detected_script ? [archive.detected_script] : [];
  let root = archive.root_folder ?? '';
  if (root.startsWith('[')) root = root.slice(1);
  if (root.endsWith(']')) root = root.slice(0, -1);
  return { names, root };
}

/**
 * Address of the registration check. Each name is percent-encoded so that a
 * folder name from an archive cannot add or cut query parameters; the names
 * are joined with a plain ",".
 */
export function registered_scripts_address(names: readonly string[], root: string): string {
  let address = `${API_BASE}/scripts/check?slugs=${names.map(encodeURIComponent).join(',')}`;
  if (root !== '') address += `&root_folder=${encodeURIComponent(root)}`;
  return address;
}

/** The registered scripts among the archive's names; any failure goes to the caller. */
export async function check_registered_scripts(archive: ArchiveNames): Promise<WebScript[]> {
  const { names, root } = archive_query(archive);
  const reply = await get(registered_scripts_address(names, root));
  return envelope_list(await reply.json(), 'scripts').map(read_web_script);
}

export function script_manifests_address(slug: string, bundle_id?: RecordId | null): string {
  let address = `${API_BASE}/manifests/${encodeURIComponent(slug)}`;
  if (bundle_id !== undefined && bundle_id !== null && bundle_id !== '') address += `?bundle_id=${bundle_id}`;
  return address;
}

/** The manifests of one script (and bundle); a failure counts as an empty list. */
export async function fetch_script_manifests(slug: string, bundle_id?: RecordId | null): Promise<WebManifest[]> {
  try {
    const reply = await get(script_manifests_address(slug, bundle_id));
    return envelope_list(await reply.json(), 'manifests').map(read_web_manifest);
  } catch {
    return [];
  }
}

/**
 * The first manifest of the first registered script that has any, tried in
 * order, with the script's bundle written into it, and the script it came
 * from; null when none has one.
 */
export async function find_script_manifest(
  scripts: readonly WebScript[],
): Promise<{ script: WebScript; manifest: WebManifest } | null> {
  for (const script of scripts) {
    if (script.slug === undefined) continue;
    const manifests = await fetch_script_manifests(script.slug, script.bundle_id);
    const first = manifests[0];
    if (first) {
      const taken: WebManifest = { ...first };
      delete taken.bundle_id;
      delete taken.bundle_name;
      if (script.bundle_id !== undefined) taken.bundle_id = script.bundle_id;
      if (script.bundle_name !== undefined) taken.bundle_name = script.bundle_name;
      return { script, manifest: taken };
    }
  }
  return null;
}

/** The manifest that find_script_manifest finds, alone. */
export async function first_script_manifest(scripts: readonly WebScript[]): Promise<WebManifest | null> {
  return (await find_script_manifest(scripts))?.manifest ?? null;
}

/** The newest release of the program; the status is not looked at, failures go to the caller. */
export async function fetch_agent_version(): Promise<AgentVersionInfo> {
  const reply = await get(`${API_BASE}/agent/version`);
  return read_agent_version(await reply.json());
}

/** Address of a partner's logo, from the last segment of its `logo_url`; null without one. */
export function partner_logo_url(partner: PartnerRecord): string | null {
  const logo = partner.logo_url;
  if (!logo) return null;
  const segment = logo.slice(logo.lastIndexOf('/') + 1);
  return `${API_BASE}/logo/${segment}`;
}

/** The service's downloads page (opened in the browser, not fetched). */
export const downloads_page_url = (): string => `${SERVICE_ENDPOINT}/downloads`;

/** The installer of a version, used when a release names no download address. */
export const default_installer_url = (version: string): string =>
  `${SERVICE_ENDPOINT}/downloads/Kestravon_${version}_x64-setup.exe`;
