// The merge editor's header, bar, column headings and footer.
import { palette } from '../../theme/palette';
import type { MergeCounts } from '../../logic/merge_editor';
import { DEVELOPER_MARK, GRADIENT_BUTTON, pill } from './look';
import { ROWS_MIN_WIDTH } from './EditorRows';

interface HeaderProps {
  path: string;
  developer_changed: boolean;
  on_accept_all: () => void;
  on_keep_all: () => void;
  on_close: () => void;
}

export const EditorHeader = ({ path, developer_changed, on_accept_all, on_keep_all, on_close }: HeaderProps) => (
  <div
    style={{
      display: 'flex',
      alignItems: 'center',
      gap: 10,
      padding: '14px 18px',
      background: palette.bg3,
      borderBottom: `1px solid ${palette.b0}`,
    }}
  >
    <div style={{ flex: 1, minWidth: 0 }}>
      <div style={{ fontSize: 15, fontWeight: 800, color: palette.t0 }}>Merge Editor</div>
      <div
        title={path}
        style={{ fontFamily: palette.fm, fontSize: 11, color: palette.ac, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}
      >
        {path}
      </div>
    </div>
    {developer_changed && <span style={DEVELOPER_MARK}>Developer Changed</span>}
    <button type="button" style={pill(palette.ok)} onClick={on_accept_all}>
      Accept All New
    </button>
    <button type="button" style={pill(palette.wn)} onClick={on_keep_all}>
      Keep All Mine
    </button>
    <button
      type="button"
      aria-label="Close"
      onClick={on_close}
      style={{ ...pill(palette.t2), background: palette.bg4, border: `1px solid ${palette.b0}` }}
    >
      ✕
    </button>
  </div>
);

interface BarProps {
  change_count: number;
  counts: MergeCounts;
  changes_only: boolean;
  search: string;
  on_changes_only: (on: boolean) => void;
  on_search: (text: string) => void;
}

export const EditorBar = ({ change_count, counts, changes_only, search, on_changes_only, on_search }: BarProps) => (
  <div
    style={{
      display: 'flex',
      alignItems: 'center',
      gap: 16,
      padding: '8px 18px',
      fontSize: 11,
      color: palette.t2,
      borderBottom: `1px solid ${palette.b0}`,
    }}
  >
    <span>
      Changes: <b style={{ color: palette.ac }}>{change_count}</b>
    </span>
    <span>
      Accepting: <b style={{ color: palette.ok }}>{counts.accepting}</b>
    </span>
    <span>
      Keeping: <b style={{ color: palette.wn }}>{counts.keeping}</b>
    </span>
    <span style={{ flex: 1 }} />
    <label style={{ display: 'inline-flex', alignItems: 'center', gap: 6, cursor: 'pointer' }}>
      <input
        type="checkbox"
        checked={changes_only}
        onChange={(e) => on_changes_only((e.currentTarget as HTMLInputElement).checked)}
      />
      Changes only
    </label>
    <input
      type="search"
      placeholder="Search..."
      value={search}
      onInput={(e) => on_search((e.currentTarget as HTMLInputElement).value)}
      style={{
        width: 160,
        padding: '5px 9px',
        borderRadius: 6,
        border: `1px solid ${palette.b0}`,
        background: palette.bg1,
        color: palette.t0,
        fontFamily: palette.f,
        fontSize: 11,
      }}
    />
  </div>
);

const heading = (colour: string) => ({
  padding: '6px 10px',
  fontSize: 10,
  fontWeight: 700,
  letterSpacing: '0.05em',
  textTransform: 'uppercase' as const,
  color: colour,
});

export const ColumnHeadings = () => (
  <div
    style={{
      display: 'grid',
      gridTemplateColumns: '44px minmax(0,1fr) 44px minmax(0,1fr)',
      minWidth: ROWS_MIN_WIDTH,
      background: palette.bg1,
      borderBottom: `1px solid ${palette.b0}`,
    }}
  >
    <div style={{ ...heading(palette.t3), textAlign: 'right' }}>#</div>
    <div style={heading(palette.er)}>📁 Your Version (Local)</div>
    <div style={{ ...heading(palette.t3), textAlign: 'right' }}>#</div>
    <div style={heading(palette.ok)}>📦 New Version (ZIP)</div>
  </div>
);

interface FooterProps {
  change_count: number;
  counts: MergeCounts;
  on_apply: () => void;
  on_cancel: () => void;
}

export const EditorFooter = ({ change_count, counts, on_apply, on_cancel }: FooterProps) => (
  <div
    style={{
      display: 'flex',
      alignItems: 'center',
      gap: 10,
      padding: '12px 18px',
      background: palette.bg3,
      borderTop: `1px solid ${palette.b0}`,
    }}
  >
    <button type="button" style={GRADIENT_BUTTON} onClick={on_apply}>
      ✓ Apply Merge
    </button>
    <button type="button" style={{ ...pill(palette.t2), background: 'transparent', border: `1px solid ${palette.b0}` }} onClick={on_cancel}>
      Cancel
    </button>
    <span style={{ flex: 1 }} />
    <span style={{ fontSize: 11, color: palette.t3 }}>
      {`${change_count} changes · ${counts.accepting} accepting · ${counts.keeping} keeping`}
    </span>
  </div>
);
