// Records of the web service's replies, as the page reads them. Every key is
// optional: a missing key, or one of the wrong type, reads as absent.

export type RecordId = number | string;

export interface WebScript {
  id?: RecordId;
  slug?: string;
  name?: string;
  bundle_id?: RecordId;
  bundle_name?: string;
  latest_version?: string;
  partner_name?: string;
  partner_tier?: string;
}

export interface WebManifest {
  script_slug?: string;
  slug?: string;
  version?: string;
  created_at?: string;
  changelog?: string;
  sql_required?: boolean;
  changed_files?: string[];
  bundle_id?: RecordId;
  /** Written by the Smart Compare wizard from the registered script. */
  bundle_name?: string;
}

export interface PartnerRecord {
  name?: string;
  tier?: string;
  logo_url?: string;
  discord_invite?: string;
}

export interface NewsItem {
  id?: RecordId;
  category?: string;
  title?: string;
  summary?: string;
  content?: string;
  image_url?: string;
  version?: string;
  created_at?: string;
}

export interface AgentVersionInfo {
  version?: string;
  changelog?: string;
  download_url?: string;
}

/** The health reply: `online` and whatever else the service sent. */
export interface ServiceHealth {
  online: boolean;
  [key: string]: unknown;
}

/** The parts of an archive's analysis that the registration check sends. */
export interface ArchiveNames {
  resource_folders?: string[] | null;
  detected_script?: string | null;
  root_folder?: string | null;
}
