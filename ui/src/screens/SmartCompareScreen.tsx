// Portal CFX — Smart Compare: an update archive dropped on the window is
// analysed, compared with the installed copy file by file, decided on per file
// and applied after a backup.
import { useCallback, useEffect, useReducer, useRef } from 'preact/hooks';
import { ASSET_PORTAL, host_of } from '../build_settings';
import { pick_archive } from '../native/dialogs';
import { listen_drag_drop } from '../native/drag_drop';
import { is_developer_changed, kept_config_count, type FileChoice } from '../logic/compare_choices';
import { analyze_update_zip, apply_selected_changes, start_action } from '../logic/compare_flow';
import { archive_names, compare_subtitle } from '../logic/compare_view';
import {
  INITIAL_WIZARD,
  dropped_archive,
  highlight_after,
  shows_drop_zone,
  takes_archive,
  wizard_reducer,
  type SectionKey,
  type WizardAction,
} from '../logic/compare_wizard';
import { palette } from '../theme/palette';
import { MergeEditor } from './MergeEditor';
import { CompareLog } from './smart_compare/CompareLog';
import { ComparisonView } from './smart_compare/ComparisonView';
import { COMPARE_DEPS } from './smart_compare/deps';
import { DropZone } from './smart_compare/DropZone';
import { ResultPanel } from './smart_compare/ResultPanel';
import { ErrorBanner, ProgressPanel } from './smart_compare/StatusPanels';
import type { ScreenProps } from './types';

const PORTAL_HOST = host_of(ASSET_PORTAL);

export function SmartCompareScreen(_props: ScreenProps) {
  const [state, raw_dispatch] = useReducer(wizard_reducer, INITIAL_WIZARD);
  const current = useRef(state);
  current.current = state;
  const mounted = useRef(true);
  const runs = useRef(0);
  const openings = useRef(0);
  // Answers that arrive after the screen was left go nowhere.
  const dispatch = useCallback((action: WizardAction) => mounted.current && raw_dispatch(action), []);

  const take_archive = useCallback((path: string) => {
    if (!takes_archive(current.current)) return;
    const run = ++runs.current;
    dispatch(start_action(COMPARE_DEPS, run, path));
    void analyze_update_zip(COMPARE_DEPS, dispatch, run, path);
  }, []);

  useEffect(() => {
    mounted.current = true;
    let remove: (() => void) | null = null;
    listen_drag_drop((event) => {
      dispatch({ type: 'highlight', on: highlight_after(event, current.current.highlight) });
      const path = dropped_archive(event);
      if (path !== null) take_archive(path);
    }).then(
      (unlisten) => (mounted.current ? (remove = unlisten) : unlisten()),
      (failure) => console.warn('[Portal] Window drag-and-drop is unavailable; use the file dialog:', failure),
    );
    return () => {
      mounted.current = false;
      remove?.();
    };
  }, []);

  const on_pick = useCallback(async () => {
    const path = await pick_archive();
    if (path !== null) take_archive(path);
  }, []);
  const on_choose = useCallback((path: string, choice: FileChoice) => dispatch({ type: 'choose', path, choice }), []);
  const on_open = useCallback((path: string) => dispatch({ type: 'open_editor', path, token: ++openings.current }), []);
  const on_toggle = useCallback((section: SectionKey) => dispatch({ type: 'toggle_section', section }), []);
  const developer_changed = useCallback((path: string) => is_developer_changed(current.current.manifest, path), [state.manifest]);

  const busy = state.analysing || state.comparing;
  const { comparison, result, editor, archive_path } = state;
  return (
    <div>
      <h1 style={{ fontSize: 18, fontWeight: 800, letterSpacing: '-0.02em', color: palette.t0, marginBottom: 4 }}>
        Portal CFX — Smart Compare
      </h1>
      <p style={{ fontSize: 12, color: palette.t2, marginBottom: 18 }}>{compare_subtitle(state.analysis, PORTAL_HOST)}</p>
      {shows_drop_zone(state) && (
        <DropZone
          highlight={state.highlight}
          portal_host={PORTAL_HOST}
          on_highlight={(on) => dispatch({ type: 'highlight', on })}
          on_pick={on_pick}
        />
      )}
      {state.log.length > 0 && <CompareLog log={state.log} live={busy || state.applying} />}
      {state.error !== null && <ErrorBanner error={state.error} on_clear={() => dispatch({ type: 'clear_error' })} />}
      {busy && !comparison && <ProgressPanel analysing={state.analysing} />}
      {comparison && !result && (
        <ComparisonView
          comparison={comparison}
          manifest={state.manifest}
          registered={state.registered}
          names={archive_names(state.analysis)}
          choices={state.choices}
          sections={state.sections}
          applying={state.applying}
          developer_changed={developer_changed}
          on_choose={on_choose}
          on_open={on_open}
          on_toggle={on_toggle}
          on_apply={() => void apply_selected_changes(COMPARE_DEPS, dispatch, current.current)}
        />
      )}
      {result && comparison && (
        <ResultPanel
          result={result}
          script={state.analysis?.detected_script ?? ''}
          kept_configs={kept_config_count(comparison, state.choices)}
          escrow_count={comparison.escrow_files.length}
          on_restart={() => dispatch({ type: 'reset' })}
        />
      )}
      {editor && archive_path !== null && (
        <MergeEditor
          key={editor.token}
          path={editor.path}
          archive_path={archive_path}
          developer_changed={developer_changed(editor.path)}
          on_failed={(text) => dispatch({ type: 'editor_failed', token: editor.token, error: text })}
          on_close={() => dispatch({ type: 'close_editor' })}
          on_apply={(text) => dispatch({ type: 'merge_applied', token: editor.token, path: editor.path, text })}
        />
      )}
    </div>
  );
}
