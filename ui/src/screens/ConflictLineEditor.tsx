// The body of an open conflict: the toolbar with the choice counts and the
// settle buttons, the two columns of lines, and the footer.
import { choice_counts, type PositionalComparison, type Side } from '../logic/conflicts';
import type { ConflictAction } from '../native/types';
import { palette } from '../theme/palette';
import { Button } from '../widgets/Button';
import { ConflictRows, ROW_COLUMNS } from './ConflictRows';

export interface ConflictLineEditorProps {
  rel_path: string;
  comparison: PositionalComparison;
  choices: readonly (Side | undefined)[];
  /** Why the line merge is not offered, or null when it is. */
  blocked: string | null;
  settling: boolean;
  onPick: (diff: number, side: Side, shift: boolean) => void;
  onAll: (side: Side) => void;
  onSettle: (action: ConflictAction) => void;
}

const dot = <span style={{ color: palette.t3, margin: '0 6px' }}>·</span>;

function Toolbar({ comparison, choices, blocked, settling, onAll, onSettle }: ConflictLineEditorProps) {
  const counts = choice_counts(choices);
  return (
    <div
      style={{
        display: 'flex', alignItems: 'center', justifyContent: 'space-between', flexWrap: 'wrap', gap: 8,
        padding: '8px 12px', background: palette.bg4, fontSize: 11, color: palette.t2,
      }}
    >
      {blocked === null ? (
        <span>
          {comparison.diff_count} differences{dot}
          <span style={{ color: palette.ok }}>{counts.mine} keeping mine</span>{dot}
          <span style={{ color: palette.ac }}>{counts.theirs} accepting theirs</span>
          <span style={{ color: palette.t3, marginLeft: 10 }}>Shift+Click for range</span>
        </span>
      ) : (
        <span data-testid="merge-blocked" style={{ color: palette.or }}>{blocked}</span>
      )}
      <span style={{ display: 'flex', gap: 6, flexWrap: 'wrap' }}>
        {blocked === null && (
          <>
            <Button size="sm" variant="ghost" onClick={() => onAll('mine')}>All Mine</Button>
            <Button size="sm" variant="ghost" onClick={() => onAll('theirs')}>All Theirs</Button>
            <Button size="sm" variant="ok" disabled={settling} onClick={() => onSettle('merge')}>Apply Merged</Button>
          </>
        )}
        <Button size="sm" variant="ac" disabled={settling} onClick={() => onSettle('accept_new')}>Accept All New</Button>
        <Button size="sm" variant="ghost" disabled={settling} onClick={() => onSettle('keep_mine')}>Keep All Mine</Button>
      </span>
    </div>
  );
}

const head = (colour: string) => ({
  color: colour, fontSize: 9, fontWeight: 700, letterSpacing: '0.05em', textTransform: 'uppercase' as const,
  padding: '6px 8px',
});

export function ConflictLineEditor(props: ConflictLineEditorProps) {
  const { rel_path, comparison, choices, blocked, onPick } = props;
  return (
    <div data-testid="conflict-editor" style={{ background: '#0a0e17', border: `1px solid ${palette.or}`, borderTop: 'none' }}>
      <Toolbar {...props} />
      <div style={{ display: 'grid', gridTemplateColumns: ROW_COLUMNS, borderBottom: `1px solid ${palette.b0}` }}>
        <span />
        <span style={head(palette.ok)}>Your Version — click to keep</span>
        <span />
        <span style={head(palette.ac)}>Developer Version — click to accept</span>
      </div>
      <ConflictRows rows={comparison.rows} choices={choices} clickable={blocked === null} onPick={onPick} />
      <div style={{ padding: '8px 12px', background: palette.bg4, fontSize: 11, color: palette.t2 }}>
        <span style={{ fontFamily: palette.fm, color: palette.ac2 }}>{rel_path}.kestravon-new</span>
        {blocked === null ? (
          <>
            {' — your original was preserved. Click lines to choose, then '}
            <b style={{ color: palette.ok }}>Apply Merged</b>.
          </>
        ) : (
          ' — your original was preserved.'
        )}
      </div>
    </div>
  );
}
