// Stands in for the first-run tour until it is built: a welcome card whose
// button records the tour as done.
import type { ScreenId } from './types';
import { TOUR_DONE_KEY } from '../logic/tour_flag';
import { palette } from '../theme/palette';
import { Button } from '../widgets/Button';

export interface TourProps {
  onDone: () => void;
  /** The tour switches screens as it goes. */
  navigate: (id: ScreenId) => void;
}

export function TourPlaceholder({ onDone }: TourProps) {
  const finish = () => {
    try {
      localStorage.setItem(TOUR_DONE_KEY, '1');
    } catch {
      // Storage disabled: the tour simply shows again next time.
    }
    onDone();
  };
  return (
    <div
      id="kv-tour"
      style={{
        position: 'fixed', right: 24, bottom: 24, zIndex: 202, width: 320, padding: '16px 20px',
        background: palette.bg2, border: `1px solid ${palette.b1}`, borderRadius: 14,
        boxShadow: '0 20px 60px rgba(0,0,0,.7)', animation: 'kv-up .35s ease',
      }}
    >
      <div style={{ fontSize: 15, fontWeight: 800, color: palette.t0, marginBottom: 6 }}>Welcome to Kestravon</div>
      <div style={{ fontSize: 12, color: palette.t2, lineHeight: 1.6, marginBottom: 12 }}>
        Choose your server folder on the Dashboard to see your scripts and their updates.
      </div>
      <Button variant="ac" size="sm" onClick={finish}>Got it</Button>
    </div>
  );
}
