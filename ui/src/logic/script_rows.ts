// The Scripts screen's tabs and what a row shows for its entry.
import type { ScreenId } from '../screens/types';
import type { PaletteKey } from '../theme/palette';
import type { ScriptEntry, ScriptStatus } from './types';

export type TabId = 'all' | ScriptStatus;

export interface Tab {
  id: TabId;
  label: string;
  count: number;
}

const TABS: readonly { id: TabId; label: string }[] = [
  { id: 'all', label: 'All' },
  { id: 'update', label: 'Updates' },
  { id: 'chained', label: 'Chained' },
  { id: 'current', label: 'Current' },
  { id: 'framework', label: 'Framework' },
  { id: 'untracked', label: 'Untracked' },
];

/** The tabs to show with their counts: All always, the others only when they hold entries. */
export function visible_tabs(entries: readonly ScriptEntry[]): Tab[] {
  const counts = new Map<TabId, number>([['all', entries.length]]);
  for (const e of entries) counts.set(e.st, (counts.get(e.st) ?? 0) + 1);
  return TABS.map((t) => ({ ...t, count: counts.get(t.id) ?? 0 })).filter((t) => t.id === 'all' || t.count > 0);
}

export const tab_text = (tab: Tab): string => `${tab.label} (${tab.count})`;

/** The entries of a tab, in entry order; a tab may stay active after its count fell to 0. */
export const tab_entries = (entries: readonly ScriptEntry[], tab: TabId): ScriptEntry[] =>
  tab === 'all' ? [...entries] : entries.filter((e) => e.st === tab);

export const detected_text = (count: number): string => `${count} scripts detected on your server`;

export const STATUS_COLOUR: Readonly<Record<ScriptStatus, PaletteKey>> = {
  current: 'ok',
  update: 'ac',
  chained: 'or',
  untracked: 't3',
  framework: 'bl',
};

export interface BadgeLook {
  text: string;
  colour: PaletteKey;
  filled: boolean;
}

export function partner_badge(e: ScriptEntry): BadgeLook {
  switch (e.partner) {
    case 'premium':
      return { text: 'Premium', colour: 'pr', filled: true };
    case 'regular':
      return { text: 'Regular', colour: 't3', filled: false };
    case 'framework':
      return { text: e.framework ?? 'Framework', colour: 'bl', filled: false };
    default:
      return { text: 'Local', colour: 't3', filled: false };
  }
}

/** The status badge; framework and untracked entries have none. */
export function status_badge(e: ScriptEntry): BadgeLook | null {
  switch (e.st) {
    case 'update':
      return { text: 'Update', colour: 'ac', filled: false };
    case 'current':
      return { text: 'Up to date', colour: 'ok', filled: false };
    case 'chained':
      return { text: `${e.skip ?? 0} behind`, colour: 'or', filled: false };
    default:
      return null;
  }
}

/** The line under the name: the developer and the bundle, when there is one. */
export const byline = (e: ScriptEntry): string =>
  `by ${e.dev}${e.bundle_name ? ` · Bundle: ${e.bundle_name}` : ''}`;

/** Where a click on the row leads; null for rows that are not clickable. */
export function row_target(st: ScriptStatus): ScreenId | null {
  if (st === 'chained') return 'chained';
  if (st === 'current' || st === 'update') return 'diff';
  return null;
}

/** The variant of the "Update via Portal CFX" button; null when the row has none. */
export function portal_button_variant(st: ScriptStatus): 'ac' | 'wn' | null {
  return st === 'update' ? 'ac' : st === 'chained' ? 'wn' : null;
}
