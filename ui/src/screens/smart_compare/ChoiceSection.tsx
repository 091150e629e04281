// A section of files the owner decides on: modified files or edited configuration files.
import { memo } from 'preact/compat';
import type { ComparedFile } from '../../native/compare_types';
import type { Choices, FileChoice } from '../../logic/compare_choices';
import { files_badge } from '../../logic/compare_view';
import { palette } from '../../theme/palette';
import { Badge } from '../../widgets/Badge';
import { Card } from '../../widgets/Card';
import { key_control } from '../../widgets/keys';
import { WindowedRows } from '../../widgets/WindowedRows';
import { DEVELOPER_MARK } from '../merge_editor/look';
import { choice_pill, mono_path, status_pill } from './look';

export type ChoiceKind = 'modified' | 'config';

/** A row of one line, before it is measured. */
export const ROW_HEIGHT_ESTIMATE = 38;
/** A file row is costly to draw (buttons, emoji): small blocks keep the first frame short. */
export const ROWS_PER_BLOCK = 25;

interface SectionProps {
  kind: ChoiceKind;
  files: readonly ComparedFile[];
  choices: Choices;
  developer_changed: (path: string) => boolean;
  icon_of: (path: string) => string;
  on_choose: (path: string, choice: FileChoice) => void;
  on_open: (path: string) => void;
}

const KINDS = {
  modified: { emoji: '📝', title: 'Modified Files', colour: palette.ac, pill: 'MODIFIED', accept: '✓ Accept' },
  config: { emoji: '⚠️', title: 'Config Conflicts — You edited these files', colour: palette.wn, pill: 'CONFLICT', accept: '✓ Accept New' },
} as const;

export function ChoiceSection({ kind, files, choices, developer_changed, icon_of, on_choose, on_open }: SectionProps) {
  const look = KINDS[kind];
  return (
    <Card edge={look.colour} style={{ marginBottom: 14 }}>
      <div data-section={kind}>
        <SectionHeader emoji={look.emoji} title={look.title} count={files.length} colour={look.colour} />
        <WindowedRows
          count={files.length}
          estimate={ROW_HEIGHT_ESTIMATE}
          per_block={ROWS_PER_BLOCK}
          block={(start, end) =>
            files.slice(start, end).map((file, i) => (
              <ChoiceRow
                key={start + i}
                kind={kind}
                path={file.path}
                icon={icon_of(file.path)}
                choice={choices.get(file.path)}
                developer_changed={developer_changed(file.path)}
                on_choose={on_choose}
                on_open={on_open}
              />
            ))
          }
        />
      </div>
    </Card>
  );
}

interface HeaderProps {
  emoji: string;
  title: string;
  count: number;
  colour: string;
  arrow?: string;
  /** Given for a foldable section, with whether it is open now. */
  on_toggle?: () => void;
  open?: boolean;
}

export const SectionHeader = ({ emoji, title, count, colour, arrow, on_toggle, open }: HeaderProps) => (
  <div
    onClick={on_toggle}
    {...(on_toggle ? { ...key_control(on_toggle), 'aria-expanded': open === true, 'data-focus-inset': true } : {})}
    style={{
      display: 'flex',
      alignItems: 'center',
      gap: 10,
      padding: '11px 16px 11px 18px',
      background: palette.bg3,
      cursor: on_toggle ? 'pointer' : 'default',
      userSelect: 'none',
    }}
  >
    <span style={{ fontSize: 14 }}>{emoji}</span>
    <span style={{ fontSize: 13, fontWeight: 700, color: palette.t0 }}>{title}</span>
    <Badge colour={colour}>{files_badge(count)}</Badge>
    <span style={{ flex: 1 }} />
    {arrow !== undefined && <span style={{ fontSize: 10, color: palette.t3 }}>{arrow}</span>}
  </div>
);

interface RowProps {
  kind: ChoiceKind;
  path: string;
  icon: string;
  choice: FileChoice | undefined;
  developer_changed: boolean;
  on_choose: (path: string, choice: FileChoice) => void;
  on_open: (path: string) => void;
}

/** One file; redrawn only when its own choice changes, so a click on a long list stays quick. */
const ChoiceRow = memo(function ChoiceRow({ kind, path, icon, choice, developer_changed, on_choose, on_open }: RowProps) {
  const look = KINDS[kind];
  const button = (label: string, colour: string, current: boolean, act: () => void) => (
    <button
      type="button"
      aria-pressed={current}
      style={choice_pill(colour, current)}
      onClick={(e) => {
        e.stopPropagation();
        act();
      }}
    >
      {label}
    </button>
  );
  return (
    <div
      data-file={path}
      onClick={() => on_open(path)}
      style={{
        display: 'flex',
        alignItems: 'center',
        gap: 8,
        padding: '7px 16px 7px 18px',
        borderTop: `1px solid ${palette.b0}`,
        cursor: 'pointer',
        // A choice redraws its own row only, even among thousands.
        contain: 'content',
      }}
    >
      <span style={{ fontSize: 13 }}>{icon}</span>
      <span title={path} style={{ ...mono_path, color: palette.t1, flex: 1 }}>{path}</span>
      {developer_changed && <span style={DEVELOPER_MARK}>Developer Changed</span>}
      <span style={status_pill(look.colour)}>{look.pill}</span>
      {button('👁 View Diff', palette.ac, false, () => on_open(path))}
      {button(look.accept, palette.ok, choice === 'accept', () => on_choose(path, 'accept'))}
      {button('Keep Mine', palette.wn, choice === 'keep', () => on_choose(path, 'keep'))}
    </div>
  );
});
