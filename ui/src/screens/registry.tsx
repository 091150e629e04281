// Which component each screen id shows, and whether it receives navigation.
import type { FunctionComponent } from 'preact';
import { BackupsScreen } from './BackupsScreen';
import { ConflictsScreen } from './ConflictsScreen';
import { DevelopersScreen } from './DevelopersScreen';
import { Placeholder } from './Placeholder';
import { SettingsScreen } from './SettingsScreen';
import { SmartCompareScreen } from './SmartCompareScreen';
import type { ScreenId, ScreenProps } from './types';

export interface ScreenSpec {
  title: string;
  navigating: boolean;
  component: FunctionComponent<ScreenProps>;
}

const placeholder = (title: string): FunctionComponent<ScreenProps> => () => <Placeholder title={title} />;

const spec = (title: string, navigating: boolean): ScreenSpec => ({ title, navigating, component: placeholder(title) });

export const SCREENS: Readonly<Record<ScreenId, ScreenSpec>> = {
  dash: spec('Dashboard', true),
  scripts: spec('Installed Scripts', true),
  updates: spec('Available Updates', true),
  chained: spec('Chained Updates', true),
  diff: spec('File Diff', true),
  conflicts: { title: 'Conflicts', navigating: false, component: ConflictsScreen },
  backups: { title: 'Backups', navigating: false, component: BackupsScreen },
  portal: { title: 'Portal CFX — Smart Compare', navigating: true, component: SmartCompareScreen },
  devs: { title: 'Developers', navigating: false, component: DevelopersScreen },
  settings: { title: 'Settings', navigating: false, component: SettingsScreen },
};

export function screen_of(id: string): ScreenSpec | undefined {
  return Object.prototype.hasOwnProperty.call(SCREENS, id) ? SCREENS[id as ScreenId] : undefined;
}
