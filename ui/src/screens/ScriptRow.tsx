// One installed script on the Scripts screen.
import { Component } from 'preact';
import { byline, partner_badge, portal_button_variant, row_target, status_badge, STATUS_COLOUR } from '../logic/script_rows';
import type { ScriptEntry } from '../logic/types';
import type { ScreenId } from './types';
import { palette } from '../theme/palette';
import { Badge } from '../widgets/Badge';
import { Button } from '../widgets/Button';

export interface ScriptRowProps {
  entry: ScriptEntry;
  navigate?: (id: ScreenId) => void;
}

/** Renders again only for another entry object: a rescan keeps the objects of unchanged entries. */
export class ScriptRow extends Component<ScriptRowProps> {
  override shouldComponentUpdate(next: ScriptRowProps): boolean {
    return next.entry !== this.props.entry || next.navigate !== this.props.navigate;
  }

  override render() {
    return <ScriptRowView {...this.props} />;
  }
}

function ScriptRowView({ entry, navigate }: ScriptRowProps) {
  const target = row_target(entry.st);
  const partner = partner_badge(entry);
  const status = status_badge(entry);
  const portal = portal_button_variant(entry.st);
  const by = byline(entry);
  return (
    <div
      data-testid="script-row"
      data-status={entry.st}
      onClick={target ? () => navigate?.(target) : undefined}
      style={{
        display: 'flex', alignItems: 'center', gap: 12, padding: '10px 14px', marginBottom: 6,
        background: palette.bg2, border: `1px solid ${palette.b0}`, borderLeft: `3px solid ${palette[STATUS_COLOUR[entry.st]]}`,
        borderRadius: palette.r1, cursor: target ? 'pointer' : 'default', opacity: target ? 1 : 0.6,
      }}
    >
      <div style={{ flex: 1, minWidth: 0 }}>
        <div style={{ display: 'flex', alignItems: 'center', gap: 6, minWidth: 0 }}>
          <span
            title={entry.name}
            style={{
              fontFamily: palette.fm, fontWeight: 700, fontSize: 12.5, color: palette.t0,
              overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap', minWidth: 0,
            }}
          >
            {entry.name}
          </span>
          <Badge colour={palette[partner.colour]} filled={partner.filled}>{partner.text}</Badge>
          {status && <Badge colour={palette[status.colour]}>{status.text}</Badge>}
        </div>
        <div title={by} style={{ fontSize: 11, color: palette.t3, marginTop: 3, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
          {by}
        </div>
      </div>
      <div style={{ textAlign: 'right', flexShrink: 0, maxWidth: '30%' }}>
        <div title={`v${entry.v}`} style={{ fontFamily: palette.fm, fontSize: 11.5, color: palette.t1, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
          v{entry.v}
        </div>
        <div style={{ fontSize: 10, color: palette.t3 }}>{entry.f} files</div>
      </div>
      {portal && (
        // The button opens the wizard; the row underneath must not take the click as well.
        <span onClick={(event) => event.stopPropagation()} style={{ flexShrink: 0 }}>
          <Button size="sm" variant={portal} onClick={() => navigate?.('portal')}>Update via Portal CFX</Button>
        </span>
      )}
    </div>
  );
}
