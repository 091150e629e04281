// One conflict file: its header (click to open or close) and, while open, its line editor.
import { diff_count_text, type PositionalComparison, type Side } from '../logic/conflicts';
import type { ConflictAction, ConflictEntry } from '../native/types';
import { palette } from '../theme/palette';
import { Badge } from '../widgets/Badge';
import { Button } from '../widgets/Button';
import { activates } from '../widgets/keys';
import { ConflictLineEditor } from './ConflictLineEditor';

export interface ConflictBlockProps {
  entry: ConflictEntry;
  comparison: PositionalComparison;
  choices: readonly (Side | undefined)[];
  blocked: string | null;
  open: boolean;
  settling: boolean;
  onToggle: () => void;
  onPick: (diff: number, side: Side, shift: boolean) => void;
  onAll: (side: Side) => void;
  onSettle: (action: ConflictAction) => void;
}

export function ConflictBlock(props: ConflictBlockProps) {
  const { entry, comparison, open, settling, onToggle, onSettle } = props;
  return (
    <div data-testid="conflict-block" style={{ marginBottom: 10 }}>
      <div
        role="button"
        tabIndex={0}
        aria-expanded={open}
        onClick={onToggle}
        onKeyDown={(e) => {
          if (!activates(e)) return;
          e.preventDefault();
          onToggle();
        }}
        style={{
          display: 'flex', alignItems: 'center', justifyContent: 'space-between', gap: 10,
          padding: '10px 14px', background: palette.bg2, cursor: 'pointer',
          border: `1px solid ${open ? palette.or : palette.b0}`,
          borderRadius: open ? `${palette.r1} ${palette.r1} 0 0` : palette.r1,
        }}
      >
        <span style={{ display: 'flex', alignItems: 'center', gap: 8, minWidth: 0 }}>
          <span style={{ color: palette.or }}>⚠️</span>
          <span style={{ fontFamily: palette.fm, fontWeight: 700, fontSize: 12, color: palette.or, overflowWrap: 'anywhere' }}>
            {entry.rel_path}
          </span>
          <Badge colour={palette.ac}>{entry.script_slug}</Badge>
        </span>
        <span style={{ display: 'flex', alignItems: 'center', gap: 8, flexShrink: 0 }}>
          <span style={{ fontSize: 11, color: palette.t3 }}>{diff_count_text(comparison.diff_count)}</span>
          {!open && (
            <span onClick={(e) => e.stopPropagation()} style={{ display: 'flex', gap: 6 }}>
              <Button size="sm" variant="ok" disabled={settling} onClick={() => onSettle('accept_new')}>Accept New</Button>
              <Button size="sm" variant="ghost" disabled={settling} onClick={() => onSettle('keep_mine')}>Keep Mine</Button>
            </span>
          )}
        </span>
      </div>
      {open && <ConflictLineEditor rel_path={entry.rel_path} {...props} />}
    </div>
  );
}
