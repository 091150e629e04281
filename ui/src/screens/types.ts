// What the shell hands to the screens.
import type { PartnerRecord, WebScript } from '../service/types';
import type { ScreenId } from '../shell/navigation';

export interface ScreenProps {
  /** Present for the screens that navigate. */
  navigate?: (id: ScreenId) => void;
  /** The service sync's lists (the Developers screen). */
  partners?: readonly PartnerRecord[];
  catalogue?: readonly WebScript[];
}
