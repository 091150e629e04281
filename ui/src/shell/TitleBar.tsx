// The strip across the top: three decorative dots and the agent's version.
import type { JSX } from 'preact';
import { APP_VERSION } from '../build_settings';
import { palette } from '../theme/palette';

const DOTS = ['#ef4444', '#f59e0b', '#34d399'];

export function TitleBar() {
  const style = {
    position: 'fixed', top: 0, left: 0, right: 0, height: 38, zIndex: 10,
    background: palette.bg2, borderBottom: `1px solid ${palette.b0}`,
    display: 'flex', alignItems: 'center', justifyContent: 'space-between', padding: '0 14px', gap: 8,
    '-webkit-app-region': 'drag', 'app-region': 'drag',
  } as JSX.CSSProperties;
  return (
    <div data-testid="title-bar" style={style}>
      <div style={{ display: 'flex', gap: 8 }}>
        {DOTS.map((colour) => (
          <span key={colour} style={{ width: 11, height: 11, borderRadius: '50%', background: colour }} />
        ))}
      </div>
      <span style={{ fontSize: 11, color: palette.t3, fontFamily: palette.fm }}>Kestravon Agent v{APP_VERSION}</span>
    </div>
  );
}
