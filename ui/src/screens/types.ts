// What the shell hands to the screens, and the ids it knows them by.
import type { PartnerRecord, WebScript } from '../service/types';

export type ScreenId =
  | 'dash' | 'scripts' | 'updates' | 'chained' | 'diff' | 'conflicts' | 'backups' | 'portal' | 'devs' | 'settings';

export interface ScreenProps {
  /** Present for the screens that navigate. */
  navigate?: (id: ScreenId) => void;
  /** The service sync's lists (the Developers screen). */
  partners?: readonly PartnerRecord[];
  catalogue?: readonly WebScript[];
}
