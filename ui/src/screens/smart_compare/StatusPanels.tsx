// The error banner and the panel shown while an archive is analysed or compared.
import { palette } from '../../theme/palette';
import { Icon } from '../../widgets/Icon';
import { spinning } from './look';

export const ErrorBanner = ({ error, on_clear }: { error: string; on_clear: () => void }) => (
  <div
    role="alert"
    style={{
      display: 'flex',
      alignItems: 'center',
      gap: 10,
      padding: '10px 14px',
      marginBottom: 16,
      background: palette.erD,
      border: `1px solid ${palette.er}30`,
      borderRadius: palette.r2,
      color: palette.er,
      fontSize: 12,
    }}
  >
    <Icon name="alert" size={16} colour={palette.er} />
    <span style={{ flex: 1, wordBreak: 'break-word' }}>{error}</span>
    <button
      type="button"
      aria-label="Dismiss"
      onClick={on_clear}
      style={{ background: 'transparent', border: 'none', color: palette.er, cursor: 'pointer', fontSize: 13 }}
    >
      ✕
    </button>
  </div>
);

export function ProgressPanel({ analysing }: { analysing: boolean }) {
  const [title, line] = analysing
    ? ['Analyzing ZIP...', 'Reading file structure']
    : ['Comparing with server...', 'Scanning local installation'];
  return (
    <div
      data-testid="compare-progress"
      style={{
        display: 'flex',
        alignItems: 'center',
        gap: 14,
        padding: '22px 20px',
        marginBottom: 16,
        background: palette.bg2,
        border: `1px solid ${palette.b0}`,
        borderRadius: palette.r2,
      }}
    >
      <Icon name="sync" size={24} colour={palette.ac} style={spinning} />
      <div>
        <div style={{ fontSize: 14, fontWeight: 700, color: palette.t0 }}>{title}</div>
        <div style={{ fontSize: 11, color: palette.t3 }}>{line}</div>
      </div>
    </div>
  );
}
