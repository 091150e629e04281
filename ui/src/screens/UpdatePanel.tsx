// One script with an update on the Updates screen: versions, changelog, actions.
import { ASSET_PORTAL } from '../build_settings';
import type { ScriptEntry } from '../logic/types';
import { changelog_lines, published_text, version_change } from '../logic/updates';
import { open_asset_portal } from '../native/opener';
import type { WebManifest } from '../service/types';
import type { ScreenId } from './types';
import { palette } from '../theme/palette';
import { Badge } from '../widgets/Badge';
import { Button } from '../widgets/Button';
import { Card } from '../widgets/Card';

export interface UpdatePanelProps {
  entry: ScriptEntry;
  manifest: WebManifest | undefined;
  portal_host: string;
  navigate?: (id: ScreenId) => void;
}

export function UpdatePanel({ entry, manifest, portal_host, navigate }: UpdatePanelProps) {
  const published = published_text(manifest?.created_at);
  return (
    <Card edge={palette.ac} style={{ marginBottom: 12 }}>
      <div data-testid="update-panel" style={{ padding: '14px 18px 14px 21px' }}>
        <div style={{ display: 'flex', gap: 12, alignItems: 'flex-start', marginBottom: 10 }}>
          <div style={{ flex: 1, minWidth: 0 }}>
            <div style={{ display: 'flex', alignItems: 'center', gap: 6 }}>
              <span style={{ fontFamily: palette.fm, fontWeight: 700, fontSize: 13, color: palette.ac, overflowWrap: 'anywhere', minWidth: 0 }}>
                {entry.name}
              </span>
              {entry.partner === 'premium' && <Badge colour={palette.pr} filled>Premium</Badge>}
            </div>
            <div style={{ fontSize: 11, color: palette.t3, marginTop: 3 }}>by {entry.dev || 'Unknown'}</div>
          </div>
          <div style={{ textAlign: 'right', flexShrink: 0, maxWidth: '45%' }}>
            <div style={{ fontFamily: palette.fm, fontSize: 12, color: palette.ac2, overflowWrap: 'anywhere' }}>{version_change(entry)}</div>
            {published && <div style={{ fontSize: 10, color: palette.t3, marginTop: 3 }}>{published}</div>}
          </div>
        </div>
        <div style={{ fontSize: 12, color: palette.t1, lineHeight: 1.6, marginBottom: 12, overflowWrap: 'anywhere' }}>
          {manifest?.changelog ? (
            <>
              <b>Changelog:</b>
              <br />
              {changelog_lines(manifest.changelog).map((line, index) => (
                <span key={index}>
                  {line}
                  <br />
                </span>
              ))}
            </>
          ) : (
            <i style={{ color: palette.t3 }}>No changelog provided</i>
          )}
          {manifest?.sql_required && (
            <div style={{ marginTop: 8 }}>
              <Badge colour={palette.or}>⚠️ SQL Required</Badge>
            </div>
          )}
        </div>
        <div style={{ display: 'flex', alignItems: 'center', gap: 14, flexWrap: 'wrap' }}>
          <Button variant="ac" onClick={() => navigate?.('portal')}>Download &amp; Update →</Button>
          <a
            role="link"
            tabIndex={0}
            onClick={() => void open_asset_portal(ASSET_PORTAL)}
            style={{ fontSize: 11.5, color: palette.ac2, cursor: 'pointer' }}
          >
            Open {portal_host} ↗
          </a>
        </div>
      </div>
    </Card>
  );
}
