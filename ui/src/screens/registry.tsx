// Which component each screen id shows, and whether it receives navigation.
import type { FunctionComponent } from 'preact';
import type { ScreenId } from '../shell/navigation';
import { ChainedUpdatesScreen } from './ChainedUpdatesScreen';
import { DashboardScreen } from './DashboardScreen';
import { FileDiffScreen } from './FileDiffScreen';
import { Placeholder } from './Placeholder';
import { ScriptsScreen } from './ScriptsScreen';
import type { ScreenProps } from './types';
import { UpdatesScreen } from './UpdatesScreen';

export interface ScreenSpec {
  title: string;
  navigating: boolean;
  component: FunctionComponent<ScreenProps>;
}

const placeholder = (title: string): FunctionComponent<ScreenProps> => () => <Placeholder title={title} />;

const spec = (title: string, navigating: boolean): ScreenSpec => ({ title, navigating, component: placeholder(title) });

export const SCREENS: Readonly<Record<ScreenId, ScreenSpec>> = {
  dash: { title: 'Dashboard', navigating: true, component: DashboardScreen },
  scripts: { title: 'Installed Scripts', navigating: true, component: ScriptsScreen },
  updates: { title: 'Available Updates', navigating: true, component: UpdatesScreen },
  chained: { title: 'Chained Updates', navigating: true, component: ChainedUpdatesScreen },
  diff: { title: 'File Diff', navigating: true, component: FileDiffScreen },
  conflicts: spec('Conflicts', false),
  backups: spec('Backups', false),
  portal: spec('Portal CFX — Smart Compare', true),
  devs: spec('Developers', false),
  settings: spec('Settings', false),
};

export function screen_of(id: string): ScreenSpec | undefined {
  return Object.prototype.hasOwnProperty.call(SCREENS, id) ? SCREENS[id as ScreenId] : undefined;
}
