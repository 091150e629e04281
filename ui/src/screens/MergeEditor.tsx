// The line-by-line merge editor over the Smart Compare wizard: loads the diff
// of one file, lets the owner pick a side per changed line, and hands the
// merged text back. It writes nothing to disk itself.
import { createPortal } from 'preact/compat';
import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { read_config_diff, read_settings } from '../native/compare_commands';
import type { ConfigDiff } from '../native/compare_types';
import { failure_text } from '../logic/compare_log';
import {
  accept_all_new,
  build_display_rows,
  build_editor_merge,
  choose_side,
  default_merge_choices,
  diff_failure_text,
  filter_rows,
  keep_all_mine,
  merge_counts,
  type DisplayRow,
  type LineChoice,
} from '../logic/merge_editor';
import { animation } from '../theme/animation';
import { palette } from '../theme/palette';
import { Icon } from '../widgets/Icon';
import { useModal } from '../widgets/use_modal';
import { ColumnHeadings, EditorBar, EditorFooter, EditorHeader } from './merge_editor/EditorFrame';
import { EditorRows } from './merge_editor/EditorRows';

export interface MergeEditorProps {
  path: string;
  archive_path: string;
  developer_changed: boolean;
  /** The banner text when the diff cannot be shown. */
  on_failed: (text: string) => void;
  on_close: () => void;
  on_apply: (merged: string) => void;
}

const LAYER = {
  position: 'fixed' as const,
  inset: 0,
  zIndex: 1000,
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'center',
  background: 'rgba(2,4,10,0.72)',
};
const BACKDROP = { ...LAYER, backdropFilter: 'blur(6px)' };

export function MergeEditor({ path, archive_path, developer_changed, on_failed, on_close, on_apply }: MergeEditorProps) {
  const [diff, set_diff] = useState<ConfigDiff | null>(null);
  const [choices, set_choices] = useState<ReadonlyMap<string, LineChoice>>(new Map());
  const [expanded, set_expanded] = useState<ReadonlySet<number>>(new Set());
  const [search, set_search] = useState('');
  const [changes_only, set_changes_only] = useState(false);
  const dialog = useRef<HTMLDivElement>(null);
  // The panel holds the keyboard once the diff is shown; Escape is "Cancel".
  useModal(dialog, on_close, { open: diff !== null, start: 'dialog' });

  useEffect(() => {
    let gone = false;
    (async () => {
      try {
        const settings = await read_settings();
        const answer = await read_config_diff(settings?.server_path ?? null, archive_path, path);
        if (gone) return;
        set_choices(default_merge_choices(answer.operations));
        set_diff(answer);
      } catch (failure) {
        if (gone) return;
        const error = failure_text(failure);
        console.error('[MergeEditor]', error);
        on_failed(diff_failure_text(error));
      }
    })();
    return () => {
      gone = true;
    };
    // Loaded once: the wizard mounts a new editor for each opening.
  }, []);

  const operations = diff?.operations ?? [];
  const rows = useMemo(() => build_display_rows(operations, expanded), [operations, expanded]);
  const shown = useMemo(() => filter_rows(rows, changes_only, search), [rows, changes_only, search]);
  const counts = useMemo(() => merge_counts(operations, choices), [operations, choices]);
  const on_side = useCallback((row: DisplayRow, side: 'left' | 'right') => {
    set_choices((current) => choose_side(current, row, side) ?? current);
  }, []);
  const on_expand = useCallback((opIdx: number) => set_expanded((current) => new Set(current).add(opIdx)), []);

  // Above the whole window, outside the content area's own layers.
  return createPortal(diff ? editor() : loading(), document.body);

  function loading() {
    return (
      <div data-testid="merge-loading" style={{ ...LAYER, flexDirection: 'column', gap: 12 }}>
        <Icon name="sync" size={28} colour={palette.ac} style={{ animation: animation('kv-spin', '1s linear infinite') }} />
        <div style={{ color: palette.t1, fontSize: 13 }}>Loading diff...</div>
      </div>
    );
  }

  function editor() {
    if (!diff) return null;
    return (
      <div data-testid="merge-backdrop" style={BACKDROP} onClick={(e) => e.target === e.currentTarget && on_close()}>
        <div
          ref={dialog}
          role="dialog"
          aria-modal="true"
          aria-label="Merge Editor"
          tabIndex={-1}
          style={{
            width: '95%',
            maxWidth: 1400,
            height: '90%',
            display: 'flex',
            flexDirection: 'column',
            background: palette.bg2,
            border: `1px solid ${palette.b1}`,
            borderRadius: palette.r3,
            overflow: 'hidden',
          }}
        >
          <EditorHeader
            path={path}
            developer_changed={developer_changed}
            on_accept_all={() => set_choices(accept_all_new(operations))}
            on_keep_all={() => set_choices(keep_all_mine(operations))}
            on_close={on_close}
          />
          <EditorBar
            change_count={diff.change_count}
            counts={counts}
            changes_only={changes_only}
            search={search}
            on_changes_only={set_changes_only}
            on_search={set_search}
          />
          <div style={{ flex: 1, minHeight: 0, display: 'flex', flexDirection: 'column', overflow: 'hidden' }}>
            <ColumnHeadings />
            <EditorRows rows={shown} choices={choices} on_side={on_side} on_expand={on_expand} />
          </div>
          <EditorFooter
            change_count={diff.change_count}
            counts={counts}
            on_apply={() => on_apply(build_editor_merge(operations, choices))}
            on_cancel={on_close}
          />
        </div>
      </div>
    );
  }
}
