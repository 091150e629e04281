// The sidebar's entries and the screen shown first.
import type { ScreenId } from '../screens/types';

export type { ScreenId };

export type NavigationEntry =
  | { kind: 'group'; name: string }
  | { kind: 'item'; id: ScreenId; label: string; emoji: string };

export const NavigationTable: readonly NavigationEntry[] = [
  { kind: 'group', name: 'Main' },
  { kind: 'item', id: 'dash', label: 'Dashboard', emoji: '📊' },
  { kind: 'item', id: 'scripts', label: 'Scripts', emoji: '📦' },
  { kind: 'item', id: 'updates', label: 'Updates', emoji: '🔔' },
  { kind: 'item', id: 'portal', label: 'Portal CFX', emoji: '🌐' },
  { kind: 'group', name: 'Management' },
  { kind: 'item', id: 'chained', label: 'Chained Updates', emoji: '🔗' },
  { kind: 'item', id: 'conflicts', label: 'Conflicts', emoji: '⚡' },
  { kind: 'item', id: 'backups', label: 'Backups', emoji: '💾' },
  { kind: 'group', name: 'Info' },
  { kind: 'item', id: 'devs', label: 'Developers', emoji: '🤝' },
  { kind: 'item', id: 'settings', label: 'Settings', emoji: '⚙️' },
];

export const INITIAL_SCREEN: ScreenId = 'dash';

/** Whether a sidebar item is highlighted; Scripts stays lit while a file diff is open. */
export function is_active_item(item: ScreenId, current: ScreenId): boolean {
  return item === current || (item === 'scripts' && current === 'diff');
}
