// The sections that only list files: new, encrypted and deleted; and the new-resources box.
import type { ComparedFile } from '../../native/compare_types';
import { escrow_preview } from '../../logic/compare_choices';
import type { SectionKey } from '../../logic/compare_wizard';
import { palette } from '../../theme/palette';
import { Card } from '../../widgets/Card';
import { WindowedRows } from '../../widgets/WindowedRows';
import { ROW_HEIGHT_ESTIMATE, ROWS_PER_BLOCK, SectionHeader } from './ChoiceSection';
import { mono_path, status_pill } from './look';

interface ListProps {
  open: boolean;
  on_toggle: (section: SectionKey) => void;
}

export const NewFilesSection = ({ files, open, on_toggle }: ListProps & { files: readonly ComparedFile[] }) => (
  <Card edge={palette.ac2} style={{ marginBottom: 14 }}>
    <div data-section="new_files">
      <SectionHeader emoji="🆕" title="New Files" count={files.length} colour={palette.ac2} arrow={open ? '▲' : '▼'} open={open} on_toggle={() => on_toggle('new_files')} />
      {open && (
        <WindowedRows
          count={files.length}
          estimate={ROW_HEIGHT_ESTIMATE}
          per_block={ROWS_PER_BLOCK}
          block={(start, end) =>
            files.slice(start, end).map((file, i) => (
              <div key={start + i} style={{ display: 'flex', alignItems: 'center', gap: 8, padding: '7px 16px 7px 18px', borderTop: `1px solid ${palette.b0}` }}>
                <span style={{ fontSize: 13 }}>📄</span>
                <span title={file.path} style={{ ...mono_path, color: palette.ac2, flex: 1 }}>{file.path}</span>
                <span style={status_pill(palette.ac2)}>NEW</span>
              </div>
            ))
          }
        />
      )}
    </div>
  </Card>
);

const DELETED_ROW_ESTIMATE = 20;

const body = { padding: '10px 18px 12px', borderTop: `1px solid ${palette.b0}`, fontSize: 12, color: palette.t2, lineHeight: 1.7 };

export const EscrowSection = ({ paths, open, on_toggle }: ListProps & { paths: readonly string[] }) => (
  <Card edge={palette.pr} style={{ marginBottom: 14 }}>
    <div data-section="escrow">
      <SectionHeader emoji="🔒" title="Escrow Protected — Auto Replace" count={paths.length} colour={palette.pr} arrow="▼" open={open} on_toggle={() => on_toggle('escrow')} />
      {open && (
        <div style={body}>
          <div>These files are encrypted by the developer and will be automatically replaced.</div>
          <div style={{ ...mono_path, whiteSpace: 'normal', wordBreak: 'break-all', color: palette.t3 }}>{escrow_preview(paths)}</div>
        </div>
      )}
    </div>
  </Card>
);

export const DeletedSection = ({ files, count, open, on_toggle }: ListProps & { files: readonly ComparedFile[]; count: number }) => (
  <Card edge={palette.er} style={{ marginBottom: 14 }}>
    <div data-section="deleted">
      <SectionHeader emoji="🗑️" title="Deleted in New Version" count={count} colour={palette.er} arrow="▼" open={open} on_toggle={() => on_toggle('deleted')} />
      {open && (
        <div style={body}>
          <WindowedRows
            count={files.length}
            estimate={DELETED_ROW_ESTIMATE}
            block={(start, end) =>
              files.slice(start, end).map((file, i) => (
                <div key={start + i} title={file.path} style={{ ...mono_path, color: palette.t2 }}>
                  {file.path}
                </div>
              ))
            }
          />
        </div>
      )}
    </div>
  </Card>
);

export const NewResources = ({ names }: { names: readonly string[] }) => (
  <div
    data-section="new_resources"
    style={{ border: `1px solid ${palette.or}55`, background: `${palette.or}0d`, borderRadius: palette.r2, padding: '12px 16px', marginBottom: 14 }}
  >
    <div style={{ fontSize: 11, fontWeight: 800, color: palette.or, letterSpacing: '0.04em', marginBottom: 8 }}>
      {`📦 NEW RESOURCES (${names.length})`}
    </div>
    <div style={{ display: 'flex', flexWrap: 'wrap', gap: 6 }}>
      {names.map((name, i) => (
        <span key={i} style={{ fontFamily: palette.fm, fontSize: 11, color: palette.or, background: `${palette.or}14`, borderRadius: 6, padding: '3px 8px' }}>
          {`${name}/`}
        </span>
      ))}
    </div>
  </div>
);
