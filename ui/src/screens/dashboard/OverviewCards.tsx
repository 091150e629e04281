// The Dashboard's two cards: the first updates and the pending conflicts.
import type { ConflictLine } from '../../logic/dashboard';
import { update_versions } from '../../logic/dashboard';
import type { ScriptEntry } from '../../logic/types';
import type { ScreenId } from '../types';
import { palette } from '../../theme/palette';
import { Button } from '../../widgets/Button';
import { Card } from '../../widgets/Card';

const card_style = { padding: '14px 18px', minWidth: 0 };
const title_style = { fontSize: 13, fontWeight: 700, color: palette.t0, marginBottom: 10 };
const line_style = {
  display: 'flex', alignItems: 'baseline', gap: 8, fontSize: 11.5, padding: '5px 0',
  borderBottom: `1px solid ${palette.b0}`, minWidth: 0,
};
const name_style = {
  fontFamily: palette.fm, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' as const, minWidth: 0,
};

/** `note`, when set, is what the card says in place of update lines; `warn` shows it as a failure. */
export function RecentUpdatesCard({ updates, note, warn = false }: { updates: readonly ScriptEntry[]; note: string | null; warn?: boolean }) {
  return (
    <Card edge={palette.ac} style={card_style}>
      <div style={title_style}>Recent Updates</div>
      {note !== null ? (
        <div
          data-testid="no-recent-updates"
          role={warn ? 'status' : undefined}
          style={{ fontSize: 12, color: warn ? palette.wn : palette.t3, overflowWrap: 'anywhere' }}
        >
          {note}
        </div>
      ) : (
        updates.map((e, index) => (
          <div key={`${e.id}:${index}`} data-testid="recent-update" style={line_style}>
            <span title={e.name} style={{ ...name_style, color: palette.ac }}>{e.name}</span>
            <span style={{ color: palette.t1, whiteSpace: 'nowrap' }}>{update_versions(e)}</span>
            <span style={{ marginLeft: 'auto', color: palette.t3, fontSize: 10 }}>now</span>
          </div>
        ))
      )}
    </Card>
  );
}

export function PendingConflictsCard({ lines, navigate }: { lines: readonly ConflictLine[]; navigate?: (id: ScreenId) => void }) {
  return (
    <Card edge={palette.or} style={card_style}>
      <div style={title_style}>Pending Conflicts</div>
      {lines.length === 0 ? (
        <div style={{ fontSize: 12, color: palette.ok }}>No conflicts</div>
      ) : (
        <>
          {lines.map((line) => (
            <div key={line.key} data-testid="pending-conflict" style={line_style}>
              <span title={line.file} style={{ ...name_style, color: palette.or }}>{line.file}</span>
              <span style={{ color: palette.t2, whiteSpace: 'nowrap' }}> — config conflict</span>
            </div>
          ))}
          <div style={{ marginTop: 10 }}>
            <Button size="sm" variant="ghost" onClick={() => navigate?.('conflicts')}>Review Conflicts</Button>
          </div>
        </>
      )}
    </Card>
  );
}
