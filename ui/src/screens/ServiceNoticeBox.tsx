// The notice that the service's lists could not be read, with a way to try again.
import type { ServiceNotice } from '../logic/service_notice';
import { BORDER_TINT, FILL_TINT, palette, tint } from '../theme/palette';
import { Button } from '../widgets/Button';
import { Icon } from '../widgets/Icon';

export interface ServiceNoticeProps {
  notice: ServiceNotice;
  /** While the retry runs the button reads "Scanning..." and is disabled. */
  busy?: boolean;
  onRetry: () => void;
}

export function ServiceNoticeBox({ notice, busy = false, onRetry }: ServiceNoticeProps) {
  return (
    <div
      role="alert"
      data-testid="service-notice"
      style={{
        display: 'flex', alignItems: 'flex-start', gap: 12, padding: '12px 16px', marginBottom: 16,
        borderRadius: palette.r2, background: tint(palette.wn, FILL_TINT),
        border: `1px solid ${tint(palette.wn, BORDER_TINT)}`, borderLeft: `3px solid ${palette.wn}`,
      }}
    >
      <Icon name="alert" size={18} colour={palette.wn} style={{ marginTop: 1 }} />
      <div style={{ flex: 1, minWidth: 0 }}>
        <div style={{ fontSize: 13, fontWeight: 700, color: palette.t0, marginBottom: 2 }}>{notice.title}</div>
        <div style={{ fontSize: 12, color: palette.t2, lineHeight: 1.6, overflowWrap: 'anywhere' }}>{notice.body}</div>
      </div>
      <Button size="sm" variant="outWn" icon="refresh" disabled={busy} onClick={onRetry}>
        {busy ? 'Scanning...' : 'Try Again'}
      </Button>
    </div>
  );
}
