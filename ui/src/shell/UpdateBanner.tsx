// The notice above the current screen when the service reports another release.
import { palette } from '../theme/palette';
import { banner_changelog } from '../logic/agent_update';
import type { AgentVersionInfo } from '../service/types';
import { Button } from '../widgets/Button';

export interface UpdateBannerProps {
  info: AgentVersionInfo;
  onDownload: () => void;
}

export function UpdateBanner({ info, onDownload }: UpdateBannerProps) {
  return (
    <div
      data-testid="update-banner"
      style={{
        position: 'relative', zIndex: 1, marginBottom: 16, padding: '10px 16px', borderRadius: palette.r1,
        background: 'linear-gradient(135deg,rgba(59,140,245,.1),rgba(139,92,246,.1))',
        border: '1px solid rgba(59,140,245,.2)', display: 'flex', alignItems: 'center', justifyContent: 'space-between', gap: 12,
      }}
    >
      <div style={{ display: 'flex', alignItems: 'center', gap: 10 }}>
        <span style={{ fontSize: 16 }}>🚀</span>
        <div>
          <div style={{ fontSize: 12, fontWeight: 700, color: palette.t0 }}>Kestravon v{info.version} Available</div>
          <div style={{ fontSize: 11, color: palette.t2 }}>{banner_changelog(info)}</div>
        </div>
      </div>
      <Button variant="ac" size="sm" onClick={onDownload}>Download Update</Button>
    </div>
  );
}
