// Which component each screen id shows, and whether it receives navigation.
import type { FunctionComponent } from 'preact';
import { BackupsScreen } from './BackupsScreen';
import { ChainedUpdatesScreen } from './ChainedUpdatesScreen';
import { ConflictsScreen } from './ConflictsScreen';
import { DashboardScreen } from './DashboardScreen';
import { DevelopersScreen } from './DevelopersScreen';
import { FileDiffScreen } from './FileDiffScreen';
import { ScriptsScreen } from './ScriptsScreen';
import { SettingsScreen } from './SettingsScreen';
import { SmartCompareScreen } from './SmartCompareScreen';
import type { ScreenId, ScreenProps } from './types';
import { UpdatesScreen } from './UpdatesScreen';

export interface ScreenSpec {
  title: string;
  navigating: boolean;
  component: FunctionComponent<ScreenProps>;
}

export const SCREENS: Readonly<Record<ScreenId, ScreenSpec>> = {
  dash: { title: 'Dashboard', navigating: true, component: DashboardScreen },
  scripts: { title: 'Installed Scripts', navigating: true, component: ScriptsScreen },
  updates: { title: 'Available Updates', navigating: true, component: UpdatesScreen },
  chained: { title: 'Chained Updates', navigating: true, component: ChainedUpdatesScreen },
  diff: { title: 'File Diff', navigating: true, component: FileDiffScreen },
  conflicts: { title: 'Conflicts', navigating: false, component: ConflictsScreen },
  backups: { title: 'Backups', navigating: false, component: BackupsScreen },
  portal: { title: 'Portal CFX — Smart Compare', navigating: true, component: SmartCompareScreen },
  devs: { title: 'Developers', navigating: false, component: DevelopersScreen },
  settings: { title: 'Settings', navigating: false, component: SettingsScreen },
};

export function screen_of(id: string): ScreenSpec | undefined {
  return Object.prototype.hasOwnProperty.call(SCREENS, id) ? SCREENS[id as ScreenId] : undefined;
}
