// The comparison by sections, with the apply bar under it.
import { useMemo } from 'preact/hooks';
import type { AlienComparison } from '../../native/compare_types';
import type { WebManifest, WebScript } from '../../service/types';
import { choice_files, shown_summary, summarize_choices, type Choices, type FileChoice } from '../../logic/compare_choices';
import { apply_note, config_icon, developer_banner_line, summary_tiles } from '../../logic/compare_view';
import type { SectionKey } from '../../logic/compare_wizard';
import { palette } from '../../theme/palette';
import { Icon } from '../../widgets/Icon';
import { GRADIENT_BUTTON } from '../merge_editor/look';
import { ChoiceSection } from './ChoiceSection';
import { DeletedSection, EscrowSection, NewFilesSection, NewResources } from './ListSections';
import { spinning } from './look';

interface ViewProps {
  comparison: AlienComparison;
  manifest: WebManifest | null;
  registered: readonly WebScript[];
  /** The archive's resource names, for the note on what the apply does. */
  names: readonly string[];
  choices: Choices;
  sections: Readonly<Record<SectionKey, boolean>>;
  applying: boolean;
  developer_changed: (path: string) => boolean;
  on_choose: (path: string, choice: FileChoice) => void;
  on_open: (path: string) => void;
  on_toggle: (section: SectionKey) => void;
  on_apply: () => void;
}

const file_icon = () => '📄';

export function ComparisonView(props: ViewProps) {
  const { comparison: c, choices, sections, on_toggle } = props;
  const banner = developer_banner_line(props.registered, props.manifest);
  const decided = useMemo(() => choice_files(c), [c]);
  return (
    <div data-testid="comparison">
      <SummaryTiles comparison={c} />
      {banner !== null && <DeveloperBanner line={banner} />}
      {decided.length > 0 && (
        <ChoiceSection kind="modified" files={decided} choices={choices} developer_changed={props.developer_changed} icon_of={file_icon} on_choose={props.on_choose} on_open={props.on_open} />
      )}
      {c.config_conflicts.length > 0 && (
        <ChoiceSection kind="config" files={c.config_conflicts} choices={choices} developer_changed={props.developer_changed} icon_of={config_icon} on_choose={props.on_choose} on_open={props.on_open} />
      )}
      {c.new_files.length > 0 && <NewFilesSection files={c.new_files} open={sections.new_files} on_toggle={on_toggle} />}
      {c.escrow_files.length > 0 && <EscrowSection paths={c.escrow_files} open={sections.escrow} on_toggle={on_toggle} />}
      {c.summary.deleted_count > 0 && (
        <DeletedSection files={c.deleted} count={c.summary.deleted_count} open={sections.deleted} on_toggle={on_toggle} />
      )}
      {c.new_resources.length > 0 && <NewResources names={c.new_resources} />}
      <ApplyBar applying={props.applying} summary={summarize_choices(c, choices)} note={apply_note(c, props.names)} on_apply={props.on_apply} />
    </div>
  );
}

function SummaryTiles({ comparison }: { comparison: AlienComparison }) {
  const tiles = summary_tiles(shown_summary(comparison));
  return (
    // Each tile spans the grid's three rows (label, figure, line), so the figures
    // stay level when one label wraps and another does not.
    <div style={{ display: 'grid', gridTemplateColumns: `repeat(${tiles.length}, minmax(0,1fr))`, columnGap: 10, marginBottom: 14 }}>
      {tiles.map((tile) => (
        <div
          key={tile.label}
          data-tile={tile.label}
          style={{
            background: palette.bg2,
            border: `1px solid ${palette.b0}`,
            borderLeft: `3px solid ${palette[tile.colour]}`,
            borderRadius: palette.r2,
            padding: '12px 14px',
            minWidth: 0,
            display: 'grid',
            gridRow: 'span 3',
            gridTemplateRows: 'subgrid',
            rowGap: 0,
          }}
        >
          {/* Labels wrap at word breaks: six tiles share one row even in the smallest window. */}
          <div style={{ fontSize: 10, color: palette.t3, fontWeight: 600, textTransform: 'uppercase', letterSpacing: '0.05em', lineHeight: 1.3, overflowWrap: 'break-word' }}>
            {tile.label}
          </div>
          <div style={{ fontSize: 26, fontWeight: 900, letterSpacing: '-0.03em', color: palette[tile.colour] }}>{tile.value}</div>
          <div style={{ fontSize: 10, color: palette.t3, lineHeight: 1.3, overflowWrap: 'break-word' }}>{tile.line}</div>
        </div>
      ))}
    </div>
  );
}

const DeveloperBanner = ({ line }: { line: string }) => (
  <div
    data-testid="developer-banner"
    style={{
      display: 'flex',
      alignItems: 'center',
      gap: 12,
      padding: '12px 16px',
      marginBottom: 14,
      background: `${palette.ac}12`,
      border: `1px solid ${palette.ac}40`,
      borderRadius: palette.r2,
    }}
  >
    <span style={{ fontSize: 20 }}>📋</span>
    <div>
      <div style={{ fontSize: 13, fontWeight: 700, color: palette.t0 }}>Developer Changed Files Available</div>
      <div style={{ fontSize: 11, color: palette.t2 }}>{line}</div>
    </div>
  </div>
);

function ApplyBar({ applying, summary, note, on_apply }: { applying: boolean; summary: string; note: string; on_apply: () => void }) {
  if (applying) {
    return (
      <div style={{ display: 'flex', alignItems: 'center', gap: 10, padding: '16px 4px', color: palette.t1, fontSize: 13 }}>
        <Icon name="sync" size={18} colour={palette.ac} style={spinning} />
        Applying Updates...
      </div>
    );
  }
  return (
    <div style={{ display: 'flex', alignItems: 'center', gap: 16, padding: '8px 0 24px' }}>
      <button type="button" style={{ ...GRADIENT_BUTTON, padding: '12px 24px', fontSize: 14 }} onClick={on_apply}>
        🚀 Apply Selected Changes
      </button>
      <div data-testid="apply-summary" style={{ fontSize: 12, color: palette.t2, lineHeight: 1.6 }}>
        <b style={{ color: palette.t1 }}>Summary:</b> {summary}
        <br />
        {note}
      </div>
    </div>
  );
}
