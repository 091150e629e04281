// Records the matching produces for the screens.

export type FrameworkName = 'ESX' | 'QBCore' | 'Qbox' | 'Overextended' | 'CFX' | 'Infrastructure';

export type ScriptStatus = 'current' | 'update' | 'chained' | 'framework' | 'untracked';

export type PartnerKind = 'premium' | 'regular' | 'framework' | 'none';

/** One row of the Dashboard, Scripts and Updates screens. */
export interface ScriptEntry {
  id: string | number;
  name: string;
  dev: string;
  v: string;
  lv?: string;
  st: ScriptStatus;
  f: number;
  partner: PartnerKind;
  skip?: number;
  framework: FrameworkName | null;
  bundle_name: string | null;
  /** Matched resources: the picked catalogue script's slug, the key of its manifests. Not shown. */
  slug?: string;
}

/** The fields of a scanned resource that the matching reads. */
export interface ScannedResource {
  slug: string;
  version: string;
  file_count: number;
}
