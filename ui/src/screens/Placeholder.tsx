// Stands in for a screen that is not built yet: its heading only.
import { palette } from '../theme/palette';

export function Placeholder({ title }: { title: string }) {
  return (
    <div>
      <h1 style={{ fontSize: 18, fontWeight: 800, letterSpacing: '-0.02em', color: palette.t0, marginBottom: 4 }}>
        {title}
      </h1>
      <p style={{ fontSize: 12, color: palette.t2, marginBottom: 18 }}>This screen is on its way.</p>
    </div>
  );
}
